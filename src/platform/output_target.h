// What an output path names, decided before anything is written: a file, filled under a temporary
// name and renamed into place, or a stream written in place as the bytes come: "-" (standard
// output), a descriptor the process holds (/dev/stdout, /dev/fd/N, /proc/self/fd/N), a pipe or a
// character device. A stream is never followed to the file behind it and renamed over: standard
// output appending to a file appends to it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The output name of standard output (and the input name of standard input).
inline constexpr std::string_view kStandardStreamName = "-";

enum class OutputKind { file, stream };

struct OutputTarget {
    OutputKind kind = OutputKind::file;
    // A file: the file to replace, symbolic links followed. A stream: the path as named.
    std::filesystem::path path;
    // A stream that is a descriptor of this process: its number; -1 for a path to open.
    int descriptor = -1;
};

// Decides what `path` names; nothing and `error` ("cannot create <path>: <reason>") for a folder,
// a block device or a socket, which no command writes to.
std::optional<OutputTarget> output_target(const std::filesystem::path& path, std::string& error);

// Whether `path` names a stream rather than a file (false when it names neither).
bool is_stream_output(const std::filesystem::path& path);

// Opens a stream target for writing, blocking: a descriptor of this process is duplicated (so that
// its offset and append mode are kept), a path opened without waiting for a reader (a pipe that
// nobody reads is refused at once). The new descriptor, or -1 and `error`.
int open_output_stream(const OutputTarget& target, std::string& error);

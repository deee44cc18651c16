// Whole-file access for the layers above the platform: reading a file (all of it, its first bytes,
// or at positions) and writing a file atomically. Every failure reads the same way,
// "cannot <open|read|create|write|replace> <path>: <reason>", and tests can make any of these
// operations fail (ScopedFileFault).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/descriptor_output.h"

enum class FileOperation { open, read, create, write, replace };

// A regular file opened for reading at positions; its destructor closes it.
class ReadOnlyFile {
public:
    // Opens the file without waiting on a pipe; nullopt and `error` when it is missing, a folder
    // or another kind of file that is not a regular one ("a pipe, not a regular file"), or cannot
    // be opened.
    static std::optional<ReadOnlyFile> open(const std::filesystem::path& path, std::string& error);

    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    // The size when the file was opened.
    std::uint64_t size() const { return size_; }
    const std::filesystem::path& path() const { return path_; }
    // Reads up to buffer.size() bytes at `offset`: how many were read (0 at the end), or nullopt
    // and `error`.
    std::optional<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer,
                                       std::string& error) const;

private:
    ReadOnlyFile(int fd, std::uint64_t size, std::filesystem::path path);
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::filesystem::path path_;
};

// The system's words for an errno, with a full disk (or quota) said as such: "the disk is full (No
// space left on device)".
std::string system_reason(int error_number);

// What a path names when it is no regular file: "a folder", "a pipe", "a character device", "a
// block device" or "a socket"; empty for a regular file or a path that names nothing.
std::string_view special_file_kind(const std::filesystem::path& path);

// Reads the file's first `limit` bytes (the whole file when it is shorter) into `bytes`; false and
// `error` when it cannot be opened or read.
bool read_file(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
               std::string& error, std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

class InterruptCleanup;
class TargetClaim;

// Why PendingFile::create gave no file.
struct PendingFailure {
    bool busy = false;     // another writer is writing the target
    int error_number = 0;  // otherwise the system's errno (0 when none applies)
};

// An output put in place only when it is whole: the bytes go to a new file beside the target
// (".<name>.XXXXXX.tmp", in the same folder so that the final rename stays on one file system),
// which replaces the target only when commit() succeeds; the target holds either what it held
// before or all of the new bytes. Dropped without commit(), or when the process is interrupted
// (interrupt_cleanup.h), the new file is removed. A symbolic link is followed (the file it names
// is replaced, the link stays). A stream (output_target.h: "-", standard output by any name, a
// pipe, a character device) is written in place, through its descriptor.
//
// One writer at a time: while a PendingFile lives it holds the target's claim (pending_owner.h),
// so a second create() for the same target, from this process or another, is refused. A writer
// killed outright leaves its new file (and its claim) behind; the next writer of the target
// removes them. A stream has no claim: it is written as it comes.
class PendingFile {
public:
    // Creates the new file, empty; nullptr and `error` when it cannot be created or another
    // writer holds the target (then `failure->busy`).
    static std::unique_ptr<PendingFile> create(const std::filesystem::path& path,
                                               std::string& error,
                                               PendingFailure* failure = nullptr);
    class Key {  // lets only create() construct one, through std::make_unique
        friend class PendingFile;
        Key() = default;
    };
    PendingFile(Key, std::filesystem::path target, std::filesystem::path written, int descriptor,
                bool stream, std::unique_ptr<TargetClaim> claim);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    // The file the caller named, links followed.
    const std::filesystem::path& target() const { return target_; }
    // Where the bytes go: the new file, or for a stream the name it was given (write a stream
    // through descriptor(), never by its name: /dev/stdout opened again would start the file
    // stdout appends to afresh).
    const std::filesystem::path& written() const { return written_; }
    // The output is a stream, written in place; there is nothing to rename.
    bool is_stream() const { return stream_; }
    // Open for writing while the pending file lives: the new file's, or the stream's.
    int descriptor() const { return fd_; }
    // Puts the new file in the target's place with the permissions of the file it replaces, else
    // those a new file gets; false and `error` when it cannot (the target is then left as it was).
    bool commit(std::string& error);

private:
    std::filesystem::path target_;
    std::filesystem::path written_;
    int fd_;
    bool stream_;
    bool committed_ = false;
    std::unique_ptr<TargetClaim> claim_;
    std::unique_ptr<InterruptCleanup> cleanup_;
    std::unique_ptr<InterruptCleanup> claim_cleanup_;
};

// Writes a file atomically through a PendingFile, as a stream.
class AtomicFileWriter {
public:
    // Starts the new file, which may take at most `limit` bytes; nullptr and `error` when it
    // cannot be created.
    static std::unique_ptr<AtomicFileWriter> create(
        const std::filesystem::path& path, std::string& error,
        std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());
    class Key {  // lets only create() construct a writer, through std::make_unique
        friend class AtomicFileWriter;
        Key() = default;
    };
    AtomicFileWriter(Key, std::unique_ptr<PendingFile> file, std::uint64_t limit);
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // Where the bytes go.
    std::ostream& stream() { return out_; }
    // Flushes the new file and puts it in the target's place; false and `error` when a write
    // failed (the system's reason, "No space left on device" for a full disk), the limit was
    // passed, or the target cannot be replaced (the target is then left as it was).
    bool commit(std::string& error);
    // The limit was passed (the stream went bad at it).
    bool over_limit() const { return out_.buffer().over_limit(); }

private:
    std::unique_ptr<PendingFile> file_;
    DescriptorOutput out_;
};

// For tests: while it lives, `operation` fails on every path that contains `path_part`, with the
// reason "injected fault".
class ScopedFileFault {
public:
    ScopedFileFault(FileOperation operation, std::string path_part);
    ~ScopedFileFault();
    ScopedFileFault(const ScopedFileFault&) = delete;
    ScopedFileFault& operator=(const ScopedFileFault&) = delete;

private:
    FileOperation operation_;
    std::string path_part_;
};

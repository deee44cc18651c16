// How large the outputs of xls2dbf may grow: --max-output, and the free space of the disk an
// output file goes to, so that a small workbook cannot have a command fill a disk.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "platform/disk_space.h"

class PendingFile;

extern const OptionSpec kMaxOutputOption;

// A size as --max-output takes it: a number of bytes, or with K, M, G or T after it (powers of
// 1024, upper or lower case): 500M, 2G. Nothing for anything else, 0 included.
std::optional<std::uint64_t> parse_size(std::string_view text);

// Reads --max-output; false after printing a usage message when it is no size.
bool read_max_output(const CommandLine& cl, const char* command,
                     std::optional<std::uint64_t>& max_output);

// What a command writing one OUT (its second argument, beside the workbook it reads) does first:
// reads --max-output and makes the pending output; an OUT that output_refusal refuses (exit code
// 2) or that cannot be made (1) is said so. Nothing, with `exit_code`, on failure.
std::unique_ptr<PendingFile> prepare_output(const CommandLine& cl, const char* command,
                                            std::optional<std::uint64_t>& max_output,
                                            int& exit_code);

// The cap --max-output sets, in the words messages use; nothing without the option.
std::optional<OutputRoom> max_output_cap(std::optional<std::uint64_t> max_output);

// The room of an output: for a file, the free space of its folder or the cap, whichever is
// smaller; a stream (a pipe, a terminal) takes what its reader reads, so only the cap bounds it.
std::optional<OutputRoom> output_room(const PendingFile& output,
                                      std::optional<std::uint64_t> max_output);

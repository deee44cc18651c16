// Checks on the output a command is asked to write, made before any work is done: an output
// without a file name, a folder, or the very file the command reads would otherwise be written
// to a surprising name or destroy the input.
#pragma once

#include <optional>
#include <string>

// Why `out` cannot be written by a command reading `input` (empty: reads no file), or nothing when
// it can. `out` is the name the command will write, any extension already added.
std::optional<std::string> output_refusal(const std::string& out, const std::string& input);

// Why the name given on the command line has no file name ("", "dir/", "dir/.", "dir/.."), or
// nothing when it has one.
std::optional<std::string> missing_file_name(const std::string& arg);

/*
 * Handles the output side of commands that write a file: the --max-output option and its size
 * syntax, the checks on and creation of the pending output file, and the room that output may
 * fill. prepare_output reads --max-output, refuses an OUT that output_refusal rejects for the
 * given WORKBOOK, and then creates the pending file. output_room limits a stream by --max-output
 * alone, and a file by its folder's room together with that cap.
 */
#include "cli/output_options.h"

#include <charconv>
#include <iostream>

#include "platform/file_access.h"
#include "platform/output_path.h"

const OptionSpec kMaxOutputOption{
    "--max-output", "SIZE",
    "the most an output may take, as 500M or 2G (default: its disk's free space)"};

std::optional<std::uint64_t> parse_size(std::string_view text) {
    unsigned shift = 0;
    if (!text.empty()) {
        // One trailing K, M, G or T, in either letter case, multiplies by 2^10, 2^20, 2^30 or
        // 2^40: "500M" gives 500 << 20 = 524288000.
        switch (text.back()) {
            case 'K':
            case 'k':
                shift = 10;
                break;
            case 'M':
            case 'm':
                shift = 20;
                break;
            case 'G':
            case 'g':
                shift = 30;
                break;
            case 'T':
            case 't':
                shift = 40;
                break;
            default:
                break;
        }
    }
    if (shift != 0) text.remove_suffix(1);
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Refuses zero, a bare suffix such as "M", any other text such as "1.5G", and values whose
    // shift would pass 64 bits.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n == 0 ||
        n > (UINT64_MAX >> shift))
        return std::nullopt;
    return n << shift;
}

bool read_max_output(const CommandLine& cl, const char* command,
                     std::optional<std::uint64_t>& max_output) {
    max_output.reset();
    const std::optional<std::string> text = cl.value(kMaxOutputOption.name);
    if (!text) return true;
    max_output = parse_size(*text);
    if (max_output) return true;
    std::cerr << "xls2dbf " << command << ": --max-output needs a size such as 500M or 2G, not '"
              << *text << "'\n";
    return false;
}

std::unique_ptr<PendingFile> prepare_output(const CommandLine& cl, const char* command,
                                            std::optional<std::uint64_t>& max_output,
                                            int& exit_code) {
    // exit_code stays kExitUsage for a bad option or a refused path, and becomes kExitFailed only
    // once creating the file itself is tried.
    exit_code = kExitUsage;
    if (!read_max_output(cl, command, max_output)) return nullptr;
    const std::string& out = cl.positional[1];
    if (auto why = output_refusal(out, cl.positional[0])) {
        std::cerr << "xls2dbf " << command << ": " << *why << "\n";
        return nullptr;
    }
    exit_code = kExitFailed;
    std::string error;
    std::unique_ptr<PendingFile> file = PendingFile::create(out, error);
    if (!file) std::cerr << "xls2dbf " << command << ": " << error << "\n";
    return file;
}

std::optional<OutputRoom> max_output_cap(std::optional<std::uint64_t> max_output) {
    if (!max_output) return std::nullopt;
    return OutputRoom{*max_output, "--max-output (" + size_text(*max_output) + ")"};
}

std::optional<OutputRoom> output_room(const PendingFile& output,
                                      std::optional<std::uint64_t> max_output) {
    // A stream, such as OUT given as -, has no folder to measure, so only --max-output limits it.
    if (output.is_stream()) return max_output_cap(max_output);
    return room_in_folder(folder_of(output.target()), max_output_cap(max_output));
}

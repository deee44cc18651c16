/*
 * Turns a field mapping into task file bytes and back: format_task_file writes each entry's seven
 * values, each followed by "|", as one CR LF line. parse_task_file cuts the bytes into lines,
 * splits each at "|" and rebuilds the entries in order. It counts lines so that an error names the
 * one it could not read.
 */
#include "batch/task_file.h"

#include "batch/common_lib.h"

namespace {

// A line with fewer pieces than this is refused; pieces past the seventh are not read.
constexpr std::size_t kPiecesPerLine = 7;

}  // namespace

std::string format_task_file(std::span<const RecTaskwell> map) {
    std::string out;
    for (const RecTaskwell& entry : map) {
        out += entry.ExcelCol + '|' + BoolToYesNo(entry.Import) + '|' + entry.FieldName + '|' +
               entry.FieldType + '|' + entry.Width + '|' + entry.Decimals + '|' +
               std::to_string(entry.ColNo) + "|\r\n";
    }
    return out;
}

std::vector<RecTaskwell> parse_task_file(std::string_view bytes, std::string_view file_name) {
    std::vector<RecTaskwell> map;
    std::size_t line_number = 0;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find_first_of("\r\n");
        const std::string_view line = bytes.substr(0, end);
        std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        // A CR directly followed by LF ends one line, so "a|\r\nb|" reads as two lines; a lone CR
        // or LF also ends one, and a last line without a break runs to the end of the bytes.
        if (end != std::string_view::npos && bytes[end] == '\r' && next < bytes.size() &&
            bytes[next] == '\n')
            ++next;
        bytes.remove_prefix(next);
        ++line_number;

        const auto where = [&] {
            return "task file " + std::string(file_name) + ", line " + std::to_string(line_number);
        };
        const std::vector<std::string> pieces = SplitText(line, '|');
        if (pieces.size() < kPiecesPerLine)
            throw TaskFileError(where() + ": " + std::to_string(pieces.size()) +
                                " pieces where a task line has 7 (each value followed by |)");
        const auto column = to_integer(pieces[6]);
        if (!column)
            throw TaskFileError(where() + ": the column number '" + pieces[6] +
                                "' is not a valid integer value");
        map.push_back(RecTaskwell{pieces[0], IsYes(pieces[1]), pieces[2], pieces[3], pieces[4],
                                  pieces[5], *column});
    }
    return map;
}

// The task file of the batch converter: one line per field mapping entry, each of the seven
// fields of RecTaskwell followed by "|", lines ended by CR LF, all in the ANSI code page.
// Values are written as they are: a value holding "|" or a line break does not read back.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// RecTaskwell: one row of a field mapping, the fields in their file order.
struct RecTaskwell {
    std::string ExcelCol;   // text of the column's heading cell (display only)
    bool Import = false;    // the column becomes a field of the table
    std::string FieldName;  // DBF field name, trimmed
    std::string FieldType;  // one of the three type names, in the ANSI code page
    std::string Width;      // as typed (digits)
    std::string Decimals;   // as typed; may be empty
    int ColNo = 0;          // 1-based Excel column the values come from

    friend bool operator==(const RecTaskwell&, const RecTaskwell&) = default;
};

// A task file that cannot be read or written, or a line that does not read as a task line; the
// message names the file and, for a bad line, its number.
class TaskFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of a task file for the mapping.
std::string format_task_file(std::span<const RecTaskwell> map);
// The mapping the bytes of a task file hold: lines end at CR LF, LF or CR; each is cut at every
// "|" and its first seven pieces taken (Import is IsYes of the second, ColNo the integer of the
// seventh). TaskFileError naming `file_name` and the line for a line of fewer than seven pieces
// or a seventh piece that is no integer.
std::vector<RecTaskwell> parse_task_file(std::string_view bytes, std::string_view file_name);

#include "cli/sheet_text.h"

#include <iostream>
#include <limits>

#include "platform/descriptor_output.h"
#include "platform/disk_space.h"
#include "platform/file_access.h"
#include "workbook/range.h"
#include "workbook/result_codes.h"
#include "workbook/workbook_types.h"
#include "workbook/worksheet.h"

namespace {

// The least a text of the block takes: every row holds its separators and a line end (CR LF),
// in two-byte units for UTF-16, which also begins with its byte-order mark.
std::uint64_t least_text_size(const CellRect& block, bool unicode) {
    const auto rows = static_cast<std::uint64_t>(block.last_row - block.first_row + 1);
    const auto cols = static_cast<std::uint64_t>(block.last_col - block.first_col + 1);
    const std::uint64_t units = rows * (cols - 1 + 2);
    return unicode ? 2 * units + 2 : units;
}

}  // namespace

bool write_sheet_text(IXLSWorksheet& sheet, int format, PendingFile& output,
                      const std::optional<OutputRoom>& room, const char* command,
                      const std::string& name) {
    const std::string prefix = std::string("xls2dbf ") + command + ": ";
    const bool unicode = format == ffCSVUnicode || format == ffTabTextUnicode;
    const std::uint64_t least = least_text_size(sheet.UsedRange()->Rect(), unicode);
    if (room && least > room->bytes) {
        std::cerr << prefix << "the text of " << name << " would take at least " << size_text(least)
                  << ", more than " << room->limit << "; nothing was written\n";
        return false;
    }
    DescriptorOutput out(output.descriptor(),
                         room ? room->bytes : std::numeric_limits<std::uint64_t>::max());
    const int code = sheet.SaveAs(out, format);
    const bool whole = out.finish();
    const DescriptorBuffer& buffer = out.buffer();
    const char* outcome = output.is_stream() ? "; the output ends there" : "; nothing was written";
    if (buffer.over_limit()) {
        std::cerr << prefix << "the text of " << name << " grew past " << room->limit << outcome
                  << "\n";
        return false;
    }
    if (buffer.write_error() != 0) {
        std::cerr << prefix << "cannot write " << name << ": "
                  << system_reason(buffer.write_error()) << outcome << "\n";
        return false;
    }
    if (code != workbook_codes::kOk || !whole) {
        std::cerr << prefix << "cannot write " << name << ": result " << code << " ("
                  << workbook_codes::result_text(code) << ")\n";
        return false;
    }
    return true;
}

/*
 * Refuses a sheet's text before writing anything when even its smallest size exceeds the room.
 * Otherwise it saves the text through a DescriptorOutput capped at that room, and then reports, in
 * order of precedence, a text that grew past the cap, a failed write, and a failing save.
 */
#include "cli/sheet_text.h"

#include <iostream>
#include <limits>

#include "platform/descriptor_output.h"
#include "platform/disk_space.h"
#include "platform/file_access.h"
#include "workbook/range.h"
#include "workbook/result_codes.h"
#include "workbook/worksheet.h"

bool write_sheet_text(IXLSWorksheet& sheet, int format, PendingFile& output,
                      const std::optional<OutputRoom>& room, const char* command,
                      const std::string& name) {
    const std::string prefix = std::string("xls2dbf ") + command + ": ";
    const std::uint64_t least = least_text_bytes(sheet.UsedRange()->Rect(), format);
    if (room && least > room->bytes) {
        std::cerr << prefix << "the text of " << name << " would take at least " << size_text(least)
                  << ", more than " << room->limit << "; nothing was written\n";
        return false;
    }
    DescriptorOutput out(output.descriptor(),
                         room ? room->bytes : std::numeric_limits<std::uint64_t>::max());
    const int code = sheet.SaveAs(out, format);
    // finish() is called before the buffer is checked, so that its over-limit and write-error
    // states describe the whole output.
    const bool whole = out.finish();
    const DescriptorBuffer& buffer = out.buffer();
    // Bytes already sent to a stream cannot be taken back, so the message says the output stops
    // there; a file output is not committed at all.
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

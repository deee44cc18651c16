#include "converter/format_registration.h"

#include "biff/biff_file_writer.h"
#include "workbook/workbook_formats.h"

void register_workbook_formats() {
    WorkbookFormats& formats = workbook_formats();
    formats.biff_writer = [] { return std::make_unique<BiffFileWriter>(); };
}

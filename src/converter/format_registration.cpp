#include "converter/format_registration.h"

#include <memory>

#include "biff/biff_file_writer.h"
#include "biff/xls_reader.h"
#include "workbook/workbook_formats.h"

void register_workbook_formats() {
    WorkbookFormats& formats = workbook_formats();
    formats.biff_reader = [] { return std::make_unique<TXLSBiffFileReader>(); };
    formats.biff_writer = [] { return std::make_unique<BiffFileWriter>(); };
}

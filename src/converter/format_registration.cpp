#include "converter/format_registration.h"

#include "workbook/workbook_formats.h"

void register_workbook_formats() {
    WorkbookFormats& formats = workbook_formats();
    (void)formats;  // the readers and writers register here as they are built
}

#include "workbook/workbook_formats.h"

WorkbookFormats& workbook_formats() {
    static WorkbookFormats formats;
    return formats;
}

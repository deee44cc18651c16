/*
 * Both registries are function-local statics, made on first call and shared process-wide.
 */
#include "workbook/workbook_formats.h"

WorkbookFormats& workbook_formats() {
    static WorkbookFormats formats;
    return formats;
}

ResultCodeDescriptions& result_code_descriptions() {
    static ResultCodeDescriptions descriptions;
    return descriptions;
}

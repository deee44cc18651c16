/*
 * Turns a result code of a workbook's Open into a short English text: three reader codes get texts
 * of their own, the encryption and password codes reuse the BIFF layer's descriptions, and every
 * other code goes to the model's descriptions.
 */
#include "converter/open_result.h"

#include "biff/result_codes.h"
#include "workbook/result_codes.h"

std::string describe_open_result(int code) {
    switch (code) {
        case biff_codes::kFail:
            return "the file cannot be opened or is damaged (a record cut off, a FONT record too "
                   "short, or no BIFF5/BIFF8 workbook globals first)";
        case biff_codes::kNoWorkbook:
            return "no BIFF workbook: a compound file without a Workbook or Book stream, or a "
                   "bare stream that does not start with a BOF record";
        case biff_codes::kEndOfStream:
            return "the workbook stream ends inside a sheet (no final EOF record)";
        case biff_codes::kFilePassTooShort:
        case biff_codes::kUnknownEncryption:
        case biff_codes::kPasswordRequired:
        case biff_codes::kPasswordTooLong:
        case biff_codes::kWrongPassword:
            return biff_codes::describe(code);
        // Any code not listed above, whichever layer sent it, is described by the model's own
        // table.
        default:
            return workbook_codes::describe(code);
    }
}

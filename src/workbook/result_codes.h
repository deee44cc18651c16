// Result codes of the workbook model's operations: 1 for success, every other value a failure
// that callers pass up unchanged. Readers and writers add their own codes.
#pragma once

#include <string>

namespace workbook_codes {

constexpr int kOk = 1;
// The file cannot be opened, no file name, an unknown save format, a failed text export.
constexpr int kFailed = -1;
constexpr int kCannotCreateCompoundFile = -2;
constexpr int kCannotCreateMemoryStorage = -3;
// Save without a file name or with a format other than BIFF5, BIFF8 or HTML.
constexpr int kSaveWithoutName = -4;
constexpr int kFormulaNotEvaluated = -100;
constexpr int kCircularReference = -101;
constexpr int kUnknownInputFormat = -3000;
constexpr int kHtmlInput = -3001;
constexpr int kXmlSpreadsheetInput = -3002;

// A short English description of a code, for test messages and logs: the model's own codes, then
// those of the layers registered in workbook_formats().
std::string describe(int code);

}  // namespace workbook_codes

// Result codes of the workbook model's operations: 1 for success, every other value a failure
// that callers pass up unchanged.
//
// Every layer that returns codes names them the same way: `<folder>/result_codes.h`, namespace
// `<folder>_codes`, `constexpr int kName = value;` with a comment where the name is not enough,
// and `std::string_view describe(int code)` giving a short English text for each of its codes and
// an empty view for any other. register_workbook_formats() registers every layer's describe in
// result_code_descriptions(), so that workbook_codes::describe has words for a code of any layer.
// Layers share the generic values -1 to -3; their texts here cover what each layer means by them.
#pragma once

#include <string>
#include <string_view>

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

// A short English text for a code: the model's own codes, then those of the layers registered in
// result_code_descriptions(); empty for a code no layer names.
std::string_view describe(int code);

// The text for a message to a user: describe(code), or "code N" for a code no layer names.
std::string result_text(int code);

}  // namespace workbook_codes

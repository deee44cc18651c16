/*
 * Turns result codes into short English texts. own_text covers the codes declared in
 * result_codes.h. describe tries own_text first and then each description function registered in
 * result_code_descriptions(), in registration order. result_text builds the text for a user
 * message from describe.
 */
#include "workbook/result_codes.h"

#include "workbook/workbook_formats.h"

namespace workbook_codes {

namespace {

// An empty view means the code is not one of the model's own, so describe goes on to the layers.
// The shared generic values -1 to -3 are answered here first, so through describe a layer's own
// text for them is never reached.
std::string_view own_text(int code) {
    switch (code) {
        case kOk:
            return "success";
        case kFailed:
            return "the file cannot be opened or is damaged (in an .xls file: a record cut off, a "
                   "FONT record too short, or no BIFF5/BIFF8 workbook globals first); or no file "
                   "name, an unknown format or a failed export";
        case kCannotCreateCompoundFile:
            return "not a compound file, or the compound file cannot be created";
        case kCannotCreateMemoryStorage:
            return "no BIFF workbook: a compound file without a Workbook or Book stream, or a bare "
                   "stream that does not start with a BOF record; or the in-memory storage cannot "
                   "be created";
        case kSaveWithoutName:
            return "save without a file name or a savable format";
        case kFormulaNotEvaluated:
            return "the formula cannot be evaluated";
        case kCircularReference:
            return "circular reference";
        case kUnknownInputFormat:
            return "unknown input format";
        case kHtmlInput:
            return "HTML input";
        case kXmlSpreadsheetInput:
            return "XML spreadsheet input";
        default:
            return {};
    }
}

}  // namespace

std::string_view describe(int code) {
    if (const std::string_view text = own_text(code); !text.empty()) return text;
    // Empty entries in the registry are skipped. The first non-empty text wins, so when two layers
    // name the same code, registration order decides which text is returned.
    for (const auto& layer : result_code_descriptions()) {
        if (!layer) continue;
        if (const std::string_view text = layer(code); !text.empty()) return text;
    }
    return {};
}

std::string result_text(int code) {
    const std::string_view text = describe(code);
    // A code that no layer names, for example 42, gives "code 42".
    return text.empty() ? "code " + std::to_string(code) : std::string(text);
}

}  // namespace workbook_codes

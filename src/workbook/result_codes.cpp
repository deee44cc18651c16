#include "workbook/result_codes.h"

#include "workbook/workbook_formats.h"

namespace workbook_codes {

std::string describe(int code) {
    switch (code) {
        case kOk:
            return "success";
        case kFailed:
            return "failed (no file, no file name, unknown format or export error)";
        case kCannotCreateCompoundFile:
            return "the compound file cannot be created";
        case kCannotCreateMemoryStorage:
            return "the in-memory storage cannot be created";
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
            for (const auto& layer : result_code_descriptions()) {
                if (!layer) continue;
                const std::string_view text = layer(code);
                if (!text.empty()) return std::string(text);
            }
            return "code " + std::to_string(code);
    }
}

}  // namespace workbook_codes

/*
 * Turns each result code of the engine into a short English description: success, the spreadsheet
 * error values with their shown text in parentheses, and the evaluation and compile failures.
 * Every view returned points at a string literal, so it stays valid for the whole run.
 */
#include "formula/result_codes.h"

namespace formula_codes {

std::string_view describe(int code) {
    switch (code) {
        // kOk is 1, not 0, because 0 is #NULL!, so a zero code is described as an empty
        // intersection.
        case kOk:
            return "success";
        case kEmptyIntersection:
            return "ranges without common cells (#NULL!)";
        case kDivisionByZero:
            return "division by zero (#DIV/0!)";
        case kWrongValue:
            return "a value of the wrong kind (#VALUE!)";
        case kDeletedReference:
            return "a reference to cells outside the sheet or deleted (#REF!)";
        case kNameNotFound:
            return "an unknown name (#NAME?)";
        case kNumberFault:
            return "a number outside the function's domain (#NUM!)";
        case kNotAvailable:
            return "no value found (#N/A)";
        case kForeignReference:
            return "a reference to another workbook or an unknown sheet entry";
        case kNotEvaluated:
            return "the formula or function cannot be evaluated";
        case kCircularReference:
            return "circular reference";
        case kUnknownNode:
            return "an unknown formula node or operator";
        case kNestedTooDeeply:
            return "formulas depend on one another too deeply";
        case kPutOff:
            return "evaluation put off";
        case kUnterminatedString:
            return "a string without its closing double quote";
        case kUnterminatedSheetName:
            return "a quoted sheet name without its closing quote";
        case kBadNumber:
            return "a malformed number";
        case kUnknownFunction:
            return "an unknown function";
        case kUnknownName:
            return "an unknown name or a malformed reference";
        case kMissingParenthesis:
            return "a missing closing parenthesis";
        case kUnexpectedToken:
            return "an operand or operator where it cannot stand";
        case kTokensLeftOver:
            return "text left over after a complete formula";
        case kTooComplex:
            return "the formula is too long or nested too deeply";
        case kUnknownSheet:
            return "a sheet the workbook does not have";
        case kNotRenderable:
            return "the formula has no text form";
        // Any other number gives an empty view, which callers can test to tell an unknown code
        // apart.
        default:
            return {};
    }
}

}  // namespace formula_codes

// Result codes of the formula engine. Evaluation steps give 1 for success or a failure: the
// error numbers of the BIFF8 format for the error values a spreadsheet shows (#DIV/0!, #VALUE!,
// ...), or a negative code for what the engine cannot evaluate. Compiling gives no tree on
// failure; these codes say why (the eval command prints them).
#pragma once

#include <string_view>

namespace formula_codes {

inline constexpr int kOk = 1;

// Error values, numbered as BIFF8 error codes.
inline constexpr int kEmptyIntersection = 0;  // #NULL!
inline constexpr int kDivisionByZero = 7;     // #DIV/0!
inline constexpr int kWrongValue = 15;        // #VALUE!: a value of the wrong kind
inline constexpr int kDeletedReference = 23;  // #REF!: cells outside the sheet or deleted
inline constexpr int kNameNotFound = 29;      // #NAME?
inline constexpr int kNumberFault = 36;       // #NUM!: a number out of the function's domain
inline constexpr int kNotAvailable = 42;      // #N/A: a lookup that found nothing

// Evaluation failures that are no error value.
inline constexpr int kForeignReference = -1;  // a sheet of another workbook or an unknown entry
inline constexpr int kNotEvaluated = -100;    // a function or formula the engine does not evaluate
inline constexpr int kCircularReference = -101;
inline constexpr int kUnknownNode = -102;
// Formulas that wait on one another through more cells and names than an evaluation follows.
inline constexpr int kNestedTooDeeply = -103;
// Never a result: a nested evaluation met a formula cell or name too deep in it, which the
// calculator evaluates on its own first before it tries again.
inline constexpr int kPutOff = -104;

// Compile failures.
inline constexpr int kUnterminatedString = -200;
inline constexpr int kUnterminatedSheetName = -201;
inline constexpr int kBadNumber = -202;
inline constexpr int kUnknownFunction = -203;
inline constexpr int kUnknownName = -204;
inline constexpr int kMissingParenthesis = -205;
inline constexpr int kUnexpectedToken = -206;
inline constexpr int kTokensLeftOver = -207;
inline constexpr int kTooComplex = -208;  // nested too deeply, too many arguments, too long
inline constexpr int kUnknownSheet = -209;
inline constexpr int kNotRenderable = -210;  // a tree that has no text form

// True for the codes that are error values (a spreadsheet's #DIV/0!, #N/A, ...).
constexpr bool is_error_value(int code) {
    return code == kEmptyIntersection || code == kDivisionByZero || code == kWrongValue ||
           code == kDeletedReference || code == kNameNotFound || code == kNumberFault ||
           code == kNotAvailable;
}

// A short English description of a code of this engine; empty for any other code.
std::string_view describe(int code);

}  // namespace formula_codes

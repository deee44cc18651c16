/*
 * Reports on stderr the circular references and over-deep formula chains the workbook's calculator
 * noted while a command evaluated formulas. warn_about_formulas takes the calculator's notes, and
 * places splits them by kind and joins their locations into one phrase. place writes each location
 * either as a defined name or as a sheet-qualified cell reference. sheet_part quotes any sheet
 * name that is not a plain word.
 */
#include "cli/formula_warnings.h"

#include <iostream>
#include <string>
#include <vector>

#include "formula/calculator.h"
#include "formula/reference_text.h"
#include "platform/code_page.h"
#include "workbook/defined_names.h"
#include "workbook/sheet_list.h"
#include "workbook/worksheet.h"

namespace {

// A sheet name as a formula writes it: in single quotes unless it is a plain word.
std::u16string sheet_part(std::u16string_view name) {
    // A plain name is non-empty, does not start with a digit, and holds only ASCII letters,
    // digits, underscores or characters above 0x7F: "Sales_2" stays bare, while "Q1 Sales" becomes
    // 'Q1 Sales'.
    bool plain = !name.empty() && !(name[0] >= u'0' && name[0] <= u'9');
    for (char16_t c : name)
        plain = plain && ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                          (c >= u'0' && c <= u'9') || c == u'_' || c > 0x7F);
    if (plain) return std::u16string(name);
    std::u16string quoted = u"'";
    for (char16_t c : name) {
        quoted += c;
        // An apostrophe is doubled inside the quotes, so O'Neil becomes 'O''Neil'.
        if (c == u'\'') quoted += c;
    }
    return quoted + u"'";
}

std::string place(TXLSWorkbook& book, const EvaluationNote& note) {
    if (note.kind == EvaluationNote::Kind::CircularName) {
        const TXLSDefinedName* name = book.Names().Item(note.name);
        // A name that the name list cannot resolve prints as ?.
        return "the name " + (name ? CodePage::utf16_to_utf8(name->Name) : std::string("?"));
    }
    std::u16string text;
    if (IXLSWorksheet* sheet = book.Worksheets().Item(note.cell.sheet_index))
        text = sheet_part(sheet->Name()) + u"!";
    append_cell_text(text, note.cell.row, note.cell.col, false, false);
    return CodePage::utf16_to_utf8(text);
}

// "A, B and C (and N more)" for the notes of one kind; empty when there are none.
std::string places(TXLSWorkbook& book, const EvaluationNotes& notes, bool circular,
                   std::size_t more) {
    std::vector<std::string> found;
    for (const EvaluationNote& note : notes.Kept())
        if ((note.kind != EvaluationNote::Kind::TooDeep) == circular)
            found.push_back(place(book, note));
    std::string text;
    for (std::size_t i = 0; i < found.size(); ++i) {
        // Three places and no more give "A, B and C"; with a nonzero more, commas join every place
        // and the count follows: "A, B, C (and 2 more)".
        if (i > 0) text += i + 1 == found.size() && more == 0 ? " and " : ", ";
        text += found[i];
    }
    if (!found.empty() && more > 0) text += " (and " + std::to_string(more) + " more)";
    return text;
}

}  // namespace

void warn_about_formulas(TXLSWorkbook& book, const char* command) {
    const auto* calculator = dynamic_cast<const TXLSCalculator*>(book.Calculator());
    if (!calculator || calculator->Notes().Empty()) return;
    const EvaluationNotes& notes = calculator->Notes();
    // Only the circular list is passed MoreCount, so the count of notes beyond those kept appears
    // only in that warning.
    const std::string circular = places(book, notes, true, notes.MoreCount());
    if (!circular.empty())
        std::cerr << "xls2dbf " << command << ": warning: circular reference at " << circular
                  << "; the formulas that depend on it have no value\n";
    const std::string deep = places(book, notes, false, 0);
    if (!deep.empty())
        std::cerr << "xls2dbf " << command << ": warning: formulas depend on one another "
                  << "through too many cells and names at " << deep << "; they have no value\n";
}

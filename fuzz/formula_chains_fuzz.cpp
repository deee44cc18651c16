// Fuzz target for chains of defined names and cell references: the input (UTF-8 lines) builds a
// small workbook of three sheets, its defined names and formula cells, whose formulas are then
// evaluated cell by cell, evaluated again in the other order once the generation moved on, and
// each name evaluated on its own. Lines:
//   NAME=FORMULA        a workbook name
//   @CELL=FORMULA       a formula in a cell of the first sheet (A1), or of sheet 1 to 3 (@2!B3)
//   *N LINE             LINE N times (N up to 2500), "{i}" in it standing for 1 to N and "{n}"
//                       for the next one, so that a few bytes make a long chain or circle
// Formulas use ";" or "," between arguments. No formula may be left marked as being evaluated.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formula/calculator.h"
#include "formula/reference_text.h"
#include "platform/code_page.h"
#include "workbook/cell_value.h"
#include "workbook/defined_names.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "workbook/workbook_formats.h"
#include "workbook/worksheet.h"

namespace {

// Formulas (names and cells together) one input may make: enough for chains far deeper than one
// pass of an evaluation goes, few enough that whole-column functions in each stay quick.
constexpr std::size_t kMaxFormulas = 3000;
constexpr int kMaxRepeat = 2500;

struct Definition {
    std::string target;  // a name, or "@" and a cell
    std::string formula;
};

std::string replaced(std::string text, std::string_view key, int value) {
    const std::string with = std::to_string(value);
    for (std::size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + with.size()))
        text.replace(at, key.size(), with);
    return text;
}

void add_line(std::string_view line, std::vector<Definition>& out) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0 || out.size() >= kMaxFormulas) return;
    out.push_back({std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))});
}

std::vector<Definition> definitions(std::string_view input) {
    std::vector<Definition> out;
    while (!input.empty() && out.size() < kMaxFormulas) {
        const std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] != '*') {
            add_line(line, out);
            continue;
        }
        int count = 0;
        std::size_t at = 1;
        for (; at < line.size() && line[at] >= '0' && line[at] <= '9' && count <= kMaxRepeat; ++at)
            count = count * 10 + (line[at] - '0');
        if (count > kMaxRepeat || at >= line.size() || line[at] != ' ') continue;
        const std::string body(line.substr(at + 1));
        for (int i = 1; i <= count && out.size() < kMaxFormulas; ++i)
            add_line(replaced(replaced(body, "{i}", i), "{n}", i + 1), out);
    }
    return out;
}

// "@B3" or "@2!B3": the sheet (1 to 3) and the 0-based cell.
struct Place {
    int sheet = 1;
    int row = 0;
    int col = 0;
};

std::optional<Place> place_of(std::string_view target) {
    target.remove_prefix(1);
    Place place;
    if (target.size() > 2 && target[1] == '!' && target[0] >= '1' && target[0] <= '3') {
        place.sheet = target[0] - '0';
        target.remove_prefix(2);
    }
    TXLSRangeItem item;
    if (!parse_reference(CodePage::utf8_to_utf16(target), item) || item.form != RangeForm::Cell)
        return std::nullopt;
    place.row = item.first_row;
    place.col = item.first_col;
    return place;
}

std::unique_ptr<IXLSCompiledFormula> compile(IXLSCalculator& calculator, const std::string& text,
                                             int sheet_id) {
    const std::u16string wide = CodePage::utf8_to_utf16(text);
    for (const FormulaSyntax& syntax : {FormulaSyntax::Cells(), FormulaSyntax::XlsxFile()}) {
        calculator.Syntax = syntax;
        if (auto formula = calculator.Compile(wide, sheet_id)) {
            calculator.Syntax = FormulaSyntax::Cells();
            return formula;
        }
    }
    calculator.Syntax = FormulaSyntax::Cells();
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    workbook_formats().calculator = [](TXLSWorkbook& b) { return make_calculator(b); };
    const std::vector<Definition> defined =
        definitions(std::string_view(reinterpret_cast<const char*>(data), size));

    TXLSWorkbook book;
    IXLSWorksheet* sheets[3] = {};
    const char16_t* sheet_names[] = {u"S1", u"S2", u"Sheet 3"};
    for (int s = 0; s < 3; ++s) {
        sheets[s] = book.Worksheets().Add();
        sheets[s]->SetName(sheet_names[s]);
        // A few values to compute with: numbers, a text, a Boolean and one far corner.
        auto put = [&](int row, int col, const Variant& v) {
            StoreCellValue(*sheets[s]->CellStore().GetOrCreateCell(row, col), *sheets[s], v);
        };
        put(0, 0, Variant(1.0 + s));
        put(1, 0, Variant(u"'text"));
        put(2, 0, Variant(true));
        put(MaxRow, MaxCol, Variant(7.0));
    }
    IXLSCalculator& calculator = *book.EnsureCalculator();

    // Names first (all of them, so that one may name a later one), then the cells.
    std::vector<int> names;
    for (const Definition& d : defined) {
        if (d.target[0] == '@') continue;
        TXLSDefinedName name;
        name.Name = CodePage::utf8_to_utf16(d.target);
        name.Text = CodePage::utf8_to_utf16(d.formula);
        names.push_back(book.Names().Add(std::move(name)));
    }
    for (int number : names) {
        TXLSDefinedName& name = *book.Names().Item(number);
        name.Formula = compile(calculator, CodePage::utf16_to_utf8(name.Text), -1);
    }
    std::vector<Place> cells;
    for (const Definition& d : defined) {
        if (d.target[0] != '@') continue;
        const std::optional<Place> place = place_of(d.target);
        if (!place) continue;
        IXLSWorksheet& sheet = *sheets[place->sheet - 1];
        if (auto formula = compile(calculator, d.formula, sheet.SheetId())) {
            sheet.SetCellFormula(place->row, place->col, std::move(formula));
            cells.push_back(*place);
        }
    }

    std::size_t sink = 0;
    auto read = [&](const Place& p) {
        sink += static_cast<std::size_t>(cell_value(*sheets[p.sheet - 1], p.row, p.col).kind());
    };
    for (const Place& p : cells)
        read(p);
    book.AdvanceRecalcGeneration();
    for (auto p = cells.rbegin(); p != cells.rend(); ++p)
        read(*p);
    for (int number : names) {
        auto formula = calculator.Compile(book.Names().Item(number)->Name, sheets[0]->SheetId());
        if (!formula) continue;
        Variant v;
        sink += static_cast<std::size_t>(evaluate_formula(*sheets[0], *formula, 0, 0, v));
    }
    // Every evaluation is over: nothing may still be marked as being evaluated.
    for (const Place& p : cells) {
        const IXLSCompiledFormula* formula = sheets[p.sheet - 1]->CellFormula(p.row, p.col);
        if (formula && formula->Evaluating) __builtin_trap();
    }
    return sink == static_cast<std::size_t>(-1) ? 1 : 0;
}

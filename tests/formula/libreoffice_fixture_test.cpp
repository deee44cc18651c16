// The engine against an independent calculator: every formula of the fixture workbook (saved
// by openpyxl without values) evaluates to what LibreOffice computed for it, apart from the
// named rows where the engine's own rules give another value on purpose. The fixture and
// LibreOffice's values were made by scripts/make_formula_fixture.py.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "formula_fixture.h"
#include "platform/code_page.h"
#include "support/test_support.h"

using formula_test::engine_formats;

namespace {

// One row of the expectations file. The default kind 'z' is unknown to matches(), which therefore
// expects an empty result.
struct Expected {
    std::string formula;
    char kind = 'z';
    std::string value;
};

// Takes two hex digits per byte; the i + 1 bound drops a trailing odd digit. The result is
// compared as UTF-8 bytes.
std::string from_hex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Parses tab-separated lines into name, formula, kind and an optional value, keyed by name. Blank
// and '#' lines are skipped, lines with fewer than three fields are ignored, and a later duplicate
// name overwrites an earlier one. A missing file yields an empty map, which the size check in the
// test catches.
std::map<std::string, Expected> read_expectations(const std::filesystem::path& path) {
    std::map<std::string, Expected> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            f.push_back(field);
        if (f.size() < 3) continue;
        // An empty kind field reads as the string's terminating '\0' and so falls to matches'
        // default, expecting empty.
        out[f[0]] = {f[1], f[2][0], f.size() > 3 ? f[3] : ""};
    }
    return out;
}

// Where the engine's rules give another value than LibreOffice, and why.
struct Prescribed {
    const char* name;
    Variant ours;
    const char* why;
};

// For each entry the test checks that the engine gives `ours` and that `ours` would not match
// LibreOffice's value, so an entry that stops being a difference fails. Null entries stand where
// LibreOffice records an error ('e'), which matches() never accepts.
const Prescribed kPrescribed[] = {
    {"LEN_CHINESE", Variant(8.0), "LEN counts the bytes of the ANSI (GBK) text"},
    {"COUNT_BOOLEANS", Variant(2.0), "COUNT ignores Booleans, typed ones too"},
    {"DIVISION_BY_ZERO", Variant::null(), "a formula that fails reads as empty"},
    {"SQRT_NEGATIVE", Variant::null(), "a formula that fails reads as empty"},
    {"TEXT_TIMES_NUMBER", Variant::null(), "a formula that fails reads as empty"},
    {"VLOOKUP_MISSING", Variant::null(), "a formula that fails reads as empty"},
    {"CONCAT_BINDS_LIKE_PLUS", Variant::null(), "& binds like + and groups left: (\"a\"&1)+2"},
    {"COMPARISONS_GROUP_RIGHT", Variant(false), "comparisons group right: 1=(1=TRUE)"},
    {"BOOLEAN_AFTER_TEXT", Variant(true), "Booleans order after texts"},
    {"CONCAT_NUMBER", Variant(u"x2.5TRUE"), "a Boolean's text is TRUE"},
};

// Renders a value for failure messages: texts quoted, null and empty both as "empty", Booleans as
// TRUE or FALSE, anything else through to_double.
std::string shown(const Variant& v) {
    if (v.is_string()) return "'" + CodePage::utf16_to_utf8(v.string()) + "'";
    if (v.is_null() || v.is_empty()) return "empty";
    if (v.kind() == Variant::Kind::Boolean) return v.boolean() ? "TRUE" : "FALSE";
    return std::to_string(v.to_double());
}

bool matches(const Variant& got, const Expected& want) {
    switch (want.kind) {
        case 'n': {
            const double x = std::stod(want.value);
            // A DateTime counts as a number. The tolerance is relative with a floor of 1: for x =
            // 5 the bound is 1e-9, for x = 1e6 it is 1e-3.
            const bool number = got.is_number() || got.kind() == Variant::Kind::DateTime;
            return number && std::fabs(got.to_double() - x) <= 1e-9 * std::max(1.0, std::fabs(x));
        }
        case 's':
            return got.is_string() && CodePage::utf16_to_utf8(got.string()) == from_hex(want.value);
        case 'b':
            // Only the text "1" means TRUE; any other value means FALSE.
            return got.kind() == Variant::Kind::Boolean && got.boolean() == (want.value == "1");
        case 'e':
            return false;  // an error value: the engine's failures read as empty instead
        default:
            // Covers 'z' and any unknown letter: only a null or empty result matches.
            return got.is_null() || got.is_empty();
    }
}

}  // namespace

TEST(LibreOfficeFixture, EveryFormulaAgreesWithLibreOfficeOrWithItsNamedRule) {
    const std::filesystem::path folder =
        test_support::source_dir() / "tests" / "formula" / "fixtures";
    const auto expected = read_expectations(folder / "libreoffice_formulas.tsv");
    // Guards against an empty or missing expectations file, which would otherwise let the loop
    // check nothing.
    ASSERT_GE(expected.size(), 100u);
    // Registered before the book is declared, so the reader and calculator exist when the book
    // opens, and the book is destroyed first.
    ScopedWorkbookFormats scope(engine_formats());
    TXLSWorkbook book;
    ASSERT_EQ(book.Open(CodePage::utf8_to_utf16((folder / "libreoffice_formulas.xlsx").string())),
              1);
    // The sheet is found by its name, not its position.
    IXLSWorksheet& sheet = *book.Worksheets().Item(book.Worksheets().IndexOfName(u"Formulas"));
    std::map<std::string, const Prescribed*> prescribed;
    for (const Prescribed& p : kPrescribed)
        prescribed[p.name] = &p;
    int compared = 0;
    const int last_row = sheet.CellStore().LastRow();
    // Every row from the first to the last must carry a name in column A that the file knows, so
    // an empty or unknown row fails the run.
    for (int row = 0; row <= last_row; ++row) {
        const Variant name = cell_value(sheet, row, 0);
        ASSERT_TRUE(name.is_string()) << row;
        const std::string key = CodePage::utf16_to_utf8(name.string());
        const auto want = expected.find(key);
        ASSERT_NE(want, expected.end()) << key;
        SCOPED_TRACE(key + " " + want->second.formula);
        // Read as the converter reads it: the file holds no value, so the engine computes it.
        ASSERT_EQ(sheet.CellStore().FindCell(row, 1)->Kind, ckFormula);
        // The formula cell holds no cached value, so reading it makes the engine compute it.
        const Variant got = cell_value(sheet, row, 1);
        if (const auto rule = prescribed.find(key); rule != prescribed.end()) {
            EXPECT_TRUE(got == rule->second->ours) << shown(got) << "; " << rule->second->why;
            // Compares the prescribed value, not the result, against LibreOffice's, so a rule
            // whose difference has gone is flagged.
            EXPECT_FALSE(matches(rule->second->ours, want->second)) << "no longer a difference";
            prescribed.erase(rule);
            continue;
        }
        EXPECT_TRUE(matches(got, want->second))
            << "ours " << shown(got) << ", LibreOffice " << want->second.kind << " "
            << (want->second.kind == 's' ? from_hex(want->second.value) : want->second.value);
        // Counts only rows without a rule.
        ++compared;
    }
    EXPECT_TRUE(prescribed.empty()) << prescribed.size() << " named rows not in the fixture";
    // Every sheet row is in the file and every rule was met, so a shortfall here means file rows
    // with no row on the sheet.
    EXPECT_EQ(compared + static_cast<int>(std::size(kPrescribed)),
              static_cast<int>(expected.size()));
}

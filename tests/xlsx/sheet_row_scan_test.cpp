/*
 * Checks SheetRowScan, which looks at the start of its input for one row element in a common form.
 * It answers Row, NeedMore when the input stops inside such a row, or Other for forms it leaves to
 * the general reader. After Row it gives the row's cells with their texts and attributes. The last
 * test runs each worksheet part through sheet_paths::sheet_model_text with and without the fast
 * path and requires identical output, both for well-formed parts and for parts that fail.
 */
#include "xlsx/sheet_row_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../fuzz/sheet_paths.h"
#include "package_builder.h"

namespace {

// Views the string's bytes without copying, so the span is valid only while the string lives; here
// the strings outlive every call.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// One row's markup and the answer the scanner must give for it.
struct ScanCase {
    std::string row;
    SheetRowScan::Result result;
};

}  // namespace

TEST(SheetRowScan, TakesCommonRowsAndLeavesTheRest) {
    using R = SheetRowScan::Result;
    // The Row cases cover single quotes, blanks before '>', self-closing rows, inline strings with
    // known entity and character references, and bytes taken as they are. Each Other case carries
    // a note naming the form the scanner declines.
    const std::vector<ScanCase> cases = {
        {R"(<row r="1"><c r="A1" s="2" t="s"><v>0</v></c></row>)", R::Row},
        {R"(<row r='1' spans="1:2" ><c r="A1"/><c><f t="shared" si="0">A1</f><v>1</v></c></row >)",
         R::Row},
        {"<row/>", R::Row},
        {"<row>\n <c t=\"inlineStr\"><is> <t xml:space=\"preserve\"> a&amp;b&#x4E2D; </t> "
         "</is></c></row>",
         R::Row},
        {"<row><c><v>\xE4\xB8\xAD\xFF</v></c></row>", R::Row},
        {"<row><c><is><r><t>a</t></r></is></c></row>", R::Other},  // rich text
        {"<row><c><v><![CDATA[1]]></v></c></row>", R::Other},      // CDATA
        {"<row><!-- note --><c><v>1</v></c></row>", R::Other},     // comment
        {"<row><c><v>a\r\nb</v></c></row>", R::Other},             // line ends to normalize
        {"<row><c><v>&bogus;</v></c></row>", R::Other},            // unknown reference
        {"<row><c r=\"A&amp;1\"><v>1</v></c></row>", R::Other},    // reference in a value
        {"<row><c><v>1</v><v>2</v></c></row>", R::Other},          // second value
        {"<row><c><extLst/></c></row>", R::Other},                 // other element
        {"<row><c><v>1</x></c></row>", R::Other},                  // end tag of another name
        {"<row><c r=\"A1\"s=\"1\"/></row>", R::Other},             // no blank between
        {"<row><x:c/></row>", R::Other},                           // prefix
        {"<row>text<c/></row>", R::Other},                         // text beside cells
        {"<rows/>", R::Other},
        {"</sheetData>", R::Other},
    };
    // One scanner serves every case, so each scan call must start afresh rather than carry state
    // from the last input.
    SheetRowScan scan;
    for (const ScanCase& k : cases) {
        // A second row follows each case, so Row also shows the scanner stopped at the end of the
        // first row.
        const std::string input = k.row + "<row r=\"9\"/>";
        EXPECT_EQ(scan.scan(input), k.result) << k.row;
        if (k.result != R::Row) continue;
        // size is the length of the row just taken. The cuts that follow check that every proper
        // prefix of a Row case gives NeedMore, never Other or Row.
        EXPECT_EQ(scan.size(), k.row.size()) << k.row;
        // Every cut inside the row may still become one.
        for (std::size_t n = 0; n < k.row.size(); ++n)
            EXPECT_EQ(scan.scan(std::string_view(k.row).substr(0, n)), R::NeedMore)
                << k.row << " cut at " << n;
    }
}

// Texts come back with their references resolved, so "a&lt;b" becomes a<b, while attributes keep
// the order they were written in: the formula's t comes first and ref second.
TEST(SheetRowScan, GivesTextsAndAttributesAsWritten) {
    SheetRowScan scan;
    const std::string row =
        R"(<row r="3"><c r="B3" t="str"><f t="array" ref="B3:B4">A1&amp;"x"</f><v>a&lt;b</v></c></row>)";
    ASSERT_EQ(scan.scan(row), SheetRowScan::Result::Row);
    ASSERT_EQ(scan.cells().size(), 1u);
    const SheetRowScan::Cell& cell = scan.cells()[0];
    EXPECT_EQ(scan.text(cell.value), "a<b");
    EXPECT_EQ(scan.text(cell.formula_text), "A1&\"x\"");
    ASSERT_EQ(scan.attributes(cell.formula).size(), 2u);
    EXPECT_EQ(scan.attributes(cell.formula)[1].name, "ref");
    EXPECT_EQ(scan.attributes(cell.formula)[1].value, "B3:B4");
    EXPECT_EQ(scan.attributes(scan.row())[0].value, "3");
}

// ok says whether the model text is expected to start with "ok".
struct PathCase {
    std::string name;
    std::string part;
    bool ok;
};

// Both paths must give byte-for-byte the same model text, including for parts that fail, so the
// fast path cannot change a result even where it declines a row.
TEST(SheetRowScan, BothWaysGiveTheSameModel) {
    std::string many;
    // Three thousand rows of three cells: a number r*7, a shared string index r%3 and an inline
    // string, so row 2 holds 14, index 2 and "row 2".
    for (int r = 1; r <= 3000; ++r)
        many += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
                std::to_string(r * 7) + "</v></c><c t=\"s\"><v>" + std::to_string(r % 3) +
                "</v></c><c t=\"inlineStr\"><is><t>row " + std::to_string(r) +
                "</t></is></c></row>\n";
    // One row of 5000 inline-string cells of 40 characters each, long enough to exceed what the
    // fast path takes.
    std::string wide = "<row>";
    for (int c = 0; c < 5000; ++c)
        wide += "<c t=\"inlineStr\"><is><t>" + std::string(40, 'w') + "</t></is></c>";
    wide += "</row>";
    // B1 starts a shared formula with si 0 that B2 reuses; the row also holds plain, array and
    // data-table formulas and error and boolean results.
    const std::string formulas =
        R"(<row r="1"><c r="A1"><f>SUM(B1:B2)</f><v>3</v></c>)"
        R"(<c r="B1"><f t="shared" ref="B1:B3" si="0">A1*2</f><v>6</v></c>)"
        R"(<c r="C1"><f t="array" ref="C1:C2">A1:A2</f><v>3</v></c>)"
        R"(<c r="D1" t="str"><f t="dataTable" ref="D1:D2" dt2D="0"/><v>t</v></c>)"
        R"(<c r="E1" t="e"><f>1/0</f><v>#DIV/0!</v></c><c r="F1" t="b"><f>TRUE()</f><v>1</v></c></row>)"
        R"(<row r="2"><c r="B2"><f t="shared" si="0"/><v>8</v></c><c r="C2"><v>4</v></c></row>)";
    // Mismatched end tags and duplicate attributes still end in "ok", so the fast path must
    // tolerate them in the same way. A row number of 1048577 fails because rows are 1-based and
    // 1048576 is the last, and the cell after XFD1 fails because it would fall past MaxCol.
    const std::vector<PathCase> cases = {
        {"types",
         worksheet(
             R"(<row r="1"><c r="A1"><v>1.5</v></c><c r="B1" t="s"><v>1</v></c>)"
             R"(<c r="C1" t="b"><v>1</v></c><c r="D1" t="e"><v>#N/A</v></c>)"
             R"(<c r="E1" t="str"><v>x_x000D_y</v></c><c r="F1" t="inlineStr"><is><t>in</t></is></c>)"
             R"(<c r="G1" t="d"><v>2023-03-15T12:30:00</v></c><c r="H1" t="s"><v>2</v></c>)"
             R"(<c r="I1" t="n"><v>  </v></c><c r="J1" t="weird"><v>1</v></c></row>)"),
         true},
        {"attributes in any order",
         worksheet(
             R"(<row spans="1:3" r='2' ht="20.25" customHeight="1"  s="3" customFormat="1" >)"
             R"(<c t="s" s="2" r="B2" ><v>0</v></c><c s="1"/></row>)"
             R"(<row r="4" hidden="true" outlineLevel="2"><c r="A4" s="0"><v>+4</v></c></row>)"),
         true},
        {"references missing",
         worksheet("<row><c><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c></row>"), true},
        {"blanks", worksheet("\n  <row r=\"1\">\n <c r=\"A1\">\n <v> 7 </v>\n </c>\n</row>\n\t"),
         true},
        {"self-closing", worksheet(R"(<row r="1"/><row r="2"><c r="A2"/><c r="B2" s="1"/></row>)"),
         true},
        {"references",
         worksheet(
             R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a&amp;b&lt;&#x4E2D;&#20013;&QUOT;</t></is></c>)"
             R"(<c r="B1" t="str"><v>&apos;x&gt;</v></c><c r="C1"><v>&#49;&#x32;</v></c></row>)"),
         true},
        {"UTF-8",
         worksheet(
             "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>\xE4\xB8\xAD\xC3\xA9\xF0\x9F\x98\x80"
             "</t></is></c><c r=\"B1\" t=\"str\"><v>\xFF\xC3</v></c></row>"),
         true},
        {"rich text",
         worksheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><r><t>a</t></r><r><rPr/>)"
                   R"(<t>b</t></r><rPh><t>x</t></rPh></is></c><c r="B1"><v>2</v></c></row>)"),
         true},
        {"formulas", worksheet(formulas), true},
        {"row formats",
         worksheet(R"(<row r="3" s="2" customFormat="true" ht="9"/><row r="5" s="1"/>)"), true},
        {"comments and CDATA",
         worksheet(R"(<row r="1"><!-- x --><c r="A1"><v><![CDATA[5]]></v></c></row><?pi x?>)"
                   R"(<row r="2"><c r="A2"><v>6</v></c></row>)"),
         true},
        {"other elements",
         worksheet(R"(<row r="1"/><foo><row r="2"/></foo>text<row r="3"><c><v>1</v></c></row>)"),
         true},
        {"prefixes",
         worksheet(R"(<row r="1"><x:c r="A1"><x:v>1</x:v></x:c><c r="B1"><v>2</v></c></row>)"),
         true},
        {"value attributes",
         worksheet(R"(<row r="1"><c r="A1" t="str"><v xml:space="preserve"> a </v></c></row>)"),
         true},
        {"value after inline",
         worksheet(
             R"(<row r="1"><c r="A1" t="inlineStr"><is/><v>2</v></c><c r="B1" t="inlineStr"><v>3</v><is><t>i</t></is></c></row>)"),
         true},
        {"line ends", worksheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a\r\nb\rc</v></c></row>"),
         true},
        {"many rows", worksheet(many), true},
        {"a row longer than the fast path takes", worksheet(wide), true},
        {"long rows among short ones", worksheet(wide + wide + many + wide), true},
        {"bad cell reference",
         worksheet(R"(<row r="1"><c r="A1"><v>1</v></c><c r="A0"><v>2</v></c></row>)"), false},
        {"bad number",
         worksheet(R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>abc</v></c></row>)"), false},
        {"bad date", worksheet(R"(<row r="1"><c r="A1" t="d"><v>2023-13-01</v></c></row>)"), false},
        {"bad shared index",
         worksheet(R"(<row r="1"><c r="A1"><f t="shared" si="x"/><v>1</v></c></row>)"), false},
        {"bad style", worksheet(R"(<row r="1"><c r="A1" s="1.5"><v>1</v></c></row>)"), false},
        {"bad row height", worksheet(R"(<row r="1" ht="tall"><c r="A1"><v>1</v></c></row>)"),
         false},
        {"row outside the sheet", worksheet(R"(<row r="1048576"/><row r="1048577"/>)"), false},
        {"row number not a number", worksheet(R"(<row r="one"/>)"), false},
        {"cell after XFD", worksheet("<row><c r=\"XFD1\"/><c><v>1</v></c></row>"), false},
        {"bad reference", worksheet(R"(<row r="1"><c r="A1"><v>1&bogus;</v></c></row>)"), false},
        {"mismatched end", worksheet(R"(<row r="1"><c r="A1"><v>1</x></c></row>)"), true},
        {"duplicate attributes",
         worksheet(R"(<row r="1" r="3"><c r="A1" r="B1" t="s" t="n"><v>1</v></c></row>)"), true},
        {"cut in a row",
         std::string("<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>\n") +
             "<row r=\"2\"><c r=\"A2\"><v>2",
         false},
        {"cut after rows", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>\n",
         false},
        {"empty sheet data", worksheet(""), true},
    };
    // sheet_model_text is called with false for the general path and true for the fast path.
    for (const PathCase& k : cases) {
        const std::string general = sheet_paths::sheet_model_text(bytes_of(k.part), false);
        const std::string fast = sheet_paths::sheet_model_text(bytes_of(k.part), true);
        EXPECT_EQ(fast, general) << k.name;
        // On a mismatch the first 300 characters of the general output are printed to show where
        // it failed.
        EXPECT_EQ(general.starts_with("ok"), k.ok) << k.name << "\n" << general.substr(0, 300);
    }
}

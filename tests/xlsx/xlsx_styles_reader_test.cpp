// The styles part: where its entries land in the model's lists, and how fonts, fills, borders,
// colours and named styles are read.
#include <gtest/gtest.h>

#include <string>

#include "package_builder.h"
#include "workbook/cell_formats.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "xlsx/result_codes.h"
#include "xlsx/xlsx_reader.h"

namespace {

// Reads a one-sheet package with these styles (and one cell A1 with s="2") into the workbook.
int read_styles(TXLSWorkbook& book, const std::string& content) {
    const auto package =
        make_package({{"S", worksheet("<row r=\"1\"><c r=\"A1\" s=\"2\"><v>1</v></c></row>")}},
                     {{"xl/styles.xml", styles_part(content)}});
    MemoryStream stream(package);
    return TXLSXReader(&book, u"").Read(stream);
}

const std::string kTwoStyleThreeCellFormats =
    "<fonts count=\"2\"><font><sz val=\"12\"/><name val=\"Arial\"/></font>"
    "<font><b/><i val=\"0\"/><u/><strike val=\"true\"/><sz val=\"9.5\"/>"
    "<color rgb=\"FF123456\"/><vertAlign val=\"superscript\"/></font></fonts>"
    "<cellStyleXfs count=\"2\"><xf fontId=\"0\"/><xf fontId=\"1\" applyFont=\"1\"/></cellStyleXfs>"
    "<cellXfs count=\"3\"><xf xfId=\"0\"/><xf fontId=\"1\" xfId=\"1\"/>"
    "<xf numFmtId=\"14\" fontId=\"0\" xfId=\"0\" applyNumberFormat=\"true\">"
    "<alignment horizontal=\"center\" vertical=\"top\" wrapText=\"1\" textRotation=\"255\"/>"
    "<protection locked=\"0\" hidden=\"1\"/></xf></cellXfs>";

}  // namespace

TEST(XLSXStylesReader, EntriesLandAtTheirModelPositions) {
    TXLSWorkbook book;
    ASSERT_EQ(read_styles(book, kTwoStyleThreeCellFormats), xlsx_codes::kOk);
    TXLSStyleXFs& xfs = book.Styles();
    // Style formats at 0 and 21, cell formats at 15, 22 and 23.
    ASSERT_NE(xfs.KeyAt(0), nullptr);
    EXPECT_TRUE(xfs.KeyAt(0)->is_style());
    ASSERT_NE(xfs.KeyAt(21), nullptr);
    EXPECT_TRUE(xfs.KeyAt(21)->is_style());
    EXPECT_EQ(xfs.KeyAt(21)->Font, 4);  // fontId 1 is model font 4
    for (int position : {15, 22, 23}) {
        ASSERT_NE(xfs.KeyAt(position), nullptr) << position;
        EXPECT_FALSE(xfs.KeyAt(position)->is_style()) << position;
    }
    EXPECT_EQ(xfs.KeyAt(22)->ParentXF, 21);
    EXPECT_EQ(xfs.KeyAt(22)->Font, 4);
    EXPECT_EQ(xfs.KeyAt(23)->Font, 0);  // fontId 0 stays 0
    // The cell with s="2" has format 23, a date format.
    TXLSCellRef* cell = book.Worksheets().Item(1)->CellStore().FindCell(0, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->XF, 23);
    EXPECT_TRUE(xfs.IsDateFormat(23));

    const TXLSStyleXF& formatted = *xfs.KeyAt(23);
    EXPECT_EQ(formatted.HorizontalAlignment, 2);
    EXPECT_EQ(formatted.VerticalAlignment, 0);
    EXPECT_TRUE(formatted.WrapText);
    EXPECT_EQ(formatted.Rotation, 255);
    EXPECT_EQ(formatted.Protection, kProtectionHidden);
    EXPECT_EQ(formatted.UsedAttributes, kUsedNumFormat);
}

TEST(XLSXStylesReader, FontsReadTheirFlagsAndColours) {
    TXLSWorkbook book;
    ASSERT_EQ(read_styles(book, kTwoStyleThreeCellFormats), xlsx_codes::kOk);
    const TXLSStyleFonts& fonts = book.Styles().Fonts();
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(fonts.KeyAt(i), nullptr);
        EXPECT_EQ(fonts.KeyAt(i)->Name, u"Arial");  // font 0 fills the four fixed fonts
        EXPECT_EQ(fonts.KeyAt(i)->Height, 240);
        EXPECT_FALSE(fonts.KeyAt(i)->Bold);  // no "b": not bold
    }
    EXPECT_EQ(fonts.DefaultKey().Name, u"Arial");
    const TXLSStyleFont& font = *fonts.KeyAt(4);
    EXPECT_EQ(font.Name, u"Calibri");  // what an entry starts from
    EXPECT_EQ(font.Height, 190);
    EXPECT_TRUE(font.Bold);       // an empty "b" element
    EXPECT_FALSE(font.Italic);    // val="0"
    EXPECT_TRUE(font.Strikeout);  // val="true"
    EXPECT_EQ(font.Underline, 1);
    EXPECT_TRUE(font.Superscript);
    EXPECT_EQ(font.Color.Kind, StyleColorKind::RGB);
    EXPECT_EQ(font.Color.Value, 0x563412u);  // red 12, green 34, blue 56 with blue highest
}

TEST(XLSXStylesReader, FillsBordersNamedStylesAndPalette) {
    TXLSWorkbook book;
    const std::string styles =
        "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><gradientFill degree=\"90\"><stop position=\"0\"><color theme=\"0\"/></stop>"
        "</gradientFill></fill>"
        "<fill><patternFill patternType=\"darkGrid\"><fgColor indexed=\"10\" tint=\"-0.5\"/>"
        "<bgColor theme=\"3\"/></patternFill></fill></fills>"
        "<borders count=\"1\"><border diagonalUp=\"1\"><left style=\"thin\"><color auto=\"1\"/>"
        "</left><right style=\"mediumDashDot\"/><top/><bottom style=\"bogus\"/><diagonal/>"
        "</border></borders>"
        "<cellStyleXfs count=\"2\"><xf/><xf numFmtId=\"3\"/></cellStyleXfs>"
        "<cellXfs count=\"1\"><xf/></cellXfs>"
        "<cellStyles count=\"3\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
        "<cellStyle name=\"Comma\" xfId=\"1\" builtinId=\"3\"/>"
        "<cellStyle name=\"Mine\" xfId=\"1\"/></cellStyles>"
        "<colors><indexedColors><rgbColor rgb=\"FF000000\"/><rgbColor rgb=\"FF000000\"/>"
        "<rgbColor rgb=\"FF000000\"/><rgbColor rgb=\"FF000000\"/><rgbColor rgb=\"FF000000\"/>"
        "<rgbColor rgb=\"FF000000\"/><rgbColor rgb=\"FF000000\"/><rgbColor rgb=\"FF000000\"/>"
        "<rgbColor rgb=\"FF0000FF\"/></indexedColors><mruColors><color rgb=\"FF00FF00\"/>"
        "</mruColors></colors>";
    ASSERT_EQ(read_styles(book, styles), xlsx_codes::kOk);
    TXLSStyleXFs& xfs = book.Styles();
    EXPECT_EQ(xfs.Fills().KeyAt(1)->Pattern, 0);  // a gradient fill has no pattern
    const TXLSStyleFill& grid = *xfs.Fills().KeyAt(2);
    EXPECT_EQ(grid.Pattern, 9);
    EXPECT_EQ(grid.Foreground, (TXLSStyleColor{StyleColorKind::Indexed, 10, -0.5}));
    EXPECT_EQ(grid.Background, (TXLSStyleColor{StyleColorKind::Theme, 3, 0}));
    const TXLSStyleBorder& border = *xfs.Borders().KeyAt(0);
    EXPECT_TRUE(border.DiagonalUp);
    EXPECT_EQ(border.Left.Style, 1);
    EXPECT_EQ(border.Left.Color, TXLSStyleColor::indexed(64));
    EXPECT_EQ(border.Right.Style, 10);
    EXPECT_EQ(border.Bottom.Style, 0);
    // Comma (built-in 3) on style format 21 is copied to the reserved position 19; the user
    // style joins the default named styles.
    ASSERT_NE(xfs.KeyAt(19), nullptr);
    EXPECT_EQ(*xfs.KeyAt(19), *xfs.KeyAt(21));
    ASSERT_EQ(xfs.Styles().Count(), 7);
    EXPECT_EQ(xfs.Styles().Item(6).Name, u"Mine");
    EXPECT_EQ(xfs.Styles().Item(6).XF, 21);
    // Colour index 8 is the first palette entry.
    EXPECT_EQ(book.GetPaletteColor(1), 0xFF0000);
}

TEST(XLSXStylesReader, ShortListsFailOnlyWhenTheyAreTheLastElement) {
    const std::string short_fonts = "<fonts count=\"3\"><font/><font/></fonts>";
    TXLSWorkbook last;
    EXPECT_EQ(read_styles(last, short_fonts), xlsx_codes::kStyleListShort);
    // Another list read after it makes the part's result its own.
    TXLSWorkbook followed;
    EXPECT_EQ(read_styles(followed, short_fonts + "<cellXfs count=\"1\"><xf/></cellXfs>"),
              xlsx_codes::kOk);
    // An interrupting element ends the list as well; a list without a count reads what it has.
    TXLSWorkbook interrupted;
    EXPECT_EQ(read_styles(interrupted, "<fills count=\"2\"><fill/><other/><fill/></fills>"),
              xlsx_codes::kStyleListShort);
    TXLSWorkbook uncounted;
    EXPECT_EQ(read_styles(uncounted,
                          "<numFmts><numFmt numFmtId=\"170\" formatCode=\"0.0\"/>"
                          "</numFmts>"),
              xlsx_codes::kOk);
    EXPECT_EQ(uncounted.Styles().NumFormats().FormatText(170), u"0.0");
    // A required attribute missing fails the whole read.
    TXLSWorkbook missing;
    EXPECT_EQ(read_styles(missing, "<fonts count=\"1\"><font><sz/></font></fonts>"),
              xlsx_codes::kNoAttributes);
}

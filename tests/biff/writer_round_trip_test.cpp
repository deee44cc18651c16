// What the BIFF writer writes, read back by our BIFF reader: cell formats with their fonts,
// fills, borders and number formats, row and column information, page setup, view, selection
// and protection, in BIFF8 and BIFF5.
#include <gtest/gtest.h>

#include <sstream>

#include "biff/biff_file_writer.h"
#include "biff/xls_reader.h"
#include "workbook/cell_formats.h"
#include "workbook/cell_value.h"
#include "workbook/workbook_formats.h"
#include "written_stream.h"

using written::put;

namespace {

// Saves the workbook in the format and reads the bytes back into `copy`.
void round_trip(TXLSWorkbook& book, int format, TXLSWorkbook& copy) {
    BiffFileWriter writer;
    std::stringstream bytes;
    // WriteStream returns 1 on success; an ASSERT in this void helper only returns from the
    // helper, so the calling test goes on with an unread copy.
    ASSERT_EQ(writer.WriteStream(book, bytes, format), 1);
    TXLSBiffFileReader reader;
    bytes.seekg(0);
    ASSERT_EQ(reader.ReadStream(copy, bytes, u""), 1);
    // The reader must detect the same format the writer was given.
    EXPECT_EQ(reader.FileFormat(), format);
}

// A sheet with formats, layout, page setup, view and protection of every kind the model keeps.
void fill(TXLSWorkbook& book) {
    // The first sheet, named Layout, carries everything compared later; a second, hidden sheet
    // adds its own print titles.
    IXLSWorksheet& sheet = *book.Worksheets().Add();
    sheet.SetName(u"Layout");
    TXLSStyleXFs& styles = book.Styles();
    TXLSStyleFont font;
    font.Name = u"Courier New";
    font.Height = 240;
    font.Bold = font.Italic = true;
    font.Underline = 1;
    font.Color = TXLSStyleColor::indexed(12);
    TXLSStyleFill fill;
    fill.Pattern = 1;
    fill.Foreground = TXLSStyleColor::indexed(13);
    TXLSStyleBorder border;
    border.Bottom = {2, TXLSStyleColor::indexed(10)};
    border.Left = {1, TXLSStyleColor::indexed(8)};
    // Each Set* call takes an XF index and returns the index of an XF equal to it but for one
    // attribute, so the chain starting from XF 15 ends in one XF with font, fill, border, number
    // format, alignment and wrapping.
    int xf = styles.SetFont(15, styles.Fonts().Append(font));
    xf = styles.SetFill(xf, styles.Fills().Append(fill));
    xf = styles.SetBorder(xf, styles.Borders().Append(border));
    xf = styles.SetNumFormat(xf, styles.NumFormats().FindOrAddFormat(u"#,##0.000"));
    xf = styles.SetHorizontalAlignment(xf, 2);
    xf = styles.SetWrapText(xf, true);
    put(sheet, 0, 0, 1234.5);
    sheet.SetCellXF(0, 0, xf);

    put(sheet, 2, 1, u"text");
    TXLSRowInfo& row = sheet.RowInfo().GetOrCreate(2);
    row.Height = 500;
    row.HeightSet = row.CustomHeight = true;
    row.OutlineLevel = 1;
    sheet.RowInfo().GetOrCreate(3).Hidden = true;
    TXLSColumnInfo wide;
    wide.Width = 5000;
    wide.WidthSet = true;
    // Columns 1 to 3 share one width entry of 5000.
    sheet.ColumnInfo().Set(1, 3, wide);
    TXLSColumnInfo hidden;
    hidden.Hidden = true;
    hidden.OutlineLevel = 2;
    sheet.ColumnInfo().Set(5, 5, hidden);
    sheet.DefaultRowHeight() = 15.0;
    sheet.DefaultColumnWidth() = 10.0;

    SheetPageSetup& page = sheet.PageSetup();
    page.left_margin = 0.5;
    page.bottom_margin = 1.25;
    page.header_margin = 0.25;
    page.header_left = u"links";
    page.header_right = u"&P";
    page.footer_center = u"Mitte";
    page.paper_size = 9;
    page.scale = 80;
    page.landscape = page.draft = page.black_and_white = true;
    page.fit_to_page = true;
    page.fit_width = 2;
    page.print_gridlines = page.center_horizontally = true;
    page.row_breaks = {10, 20};
    page.column_breaks = {4};
    page.print_area = CellRect{1, 0, 20, 5};
    page.print_title_rows = u"$1:$2";
    page.print_title_columns = u"$A:$B";
    IXLSWorksheet& second = *book.Worksheets().Add();
    // The copy's second sheet must read back this visibility value 1.
    second.SetVisible(1);
    second.PageSetup().print_title_rows = u"$3:$3";

    SheetView& view = sheet.View();
    view.show_gridlines = false;
    view.zoom = 85;
    view.frozen_panes = true;
    view.pane_x = 1;
    view.pane_y = 2;
    view.pane_top_row = 2;
    view.pane_left_col = 1;
    sheet.Selection() = CellRect{4, 1, 6, 3};
    sheet.Protection() = {true, 0xCC3D, 0x4400};
}

}  // namespace

TEST(WriterRoundTrip, FormatsLayoutPageSetupAndViewSurvive) {
    // The same model goes through both formats; SCOPED_TRACE names the format in each failure.
    for (int format : {ffBIFF8, ffBIFF5}) {
        SCOPED_TRACE(format);
        TXLSWorkbook book;
        fill(book);
        TXLSWorkbook copy;
        round_trip(book, format, copy);
        ASSERT_EQ(copy.Worksheets().Count(), 2);
        // Worksheets are numbered from 1.
        IXLSWorksheet& a = *book.Worksheets().Item(1);
        IXLSWorksheet& b = *copy.Worksheets().Item(1);
        EXPECT_EQ(b.Name(), u"Layout");
        EXPECT_EQ(copy.Worksheets().Item(2)->Visible(), 1);
        EXPECT_EQ(cell_value(b, 0, 0), Variant(1234.5));
        EXPECT_EQ(cell_value(b, 2, 1), Variant(u"text"));

        const TXLSStyleXFs& sa = book.Styles();
        const TXLSStyleXFs& sb = copy.Styles();
        const int xa = a.GetCellXF(0, 0), xb = b.GetCellXF(0, 0);
        // Fonts, fills and borders are compared by their stored content, not their indexes, since
        // the copy builds its own tables while reading.
        EXPECT_EQ(*sb.Fonts().KeyAt(sb.FontOf(xb)), *sa.Fonts().KeyAt(sa.FontOf(xa)));
        EXPECT_EQ(*sb.Fills().KeyAt(sb.FillOf(xb)), *sa.Fills().KeyAt(sa.FillOf(xa)));
        EXPECT_EQ(*sb.Borders().KeyAt(sb.BorderOf(xb)), *sa.Borders().KeyAt(sa.BorderOf(xa)));
        // The number format must come back as the same text.
        EXPECT_EQ(sb.NumFormats().FormatText(sb.NumFormatOf(xb)), u"#,##0.000");
        EXPECT_EQ(sb.KeyAt(xb)->HorizontalAlignment, 2);
        EXPECT_TRUE(sb.KeyAt(xb)->WrapText);

        const TXLSRowInfo* row = b.RowInfo().Find(2);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Height, 500);
        EXPECT_TRUE(row->CustomHeight);
        EXPECT_EQ(row->OutlineLevel, 1);
        ASSERT_NE(b.RowInfo().Find(3), nullptr);
        EXPECT_TRUE(b.RowInfo().Find(3)->Hidden);
        for (int col : {1, 2, 3})
            EXPECT_EQ(b.ColumnInfo().Get(col).Width, 5000) << col;
        EXPECT_TRUE(b.ColumnInfo().Get(5).Hidden);
        EXPECT_EQ(b.ColumnInfo().Get(5).OutlineLevel, 2);
        EXPECT_EQ(b.DefaultRowHeight(), 15.0);
        ASSERT_TRUE(b.DefaultColumnWidth().has_value());
        EXPECT_NEAR(*b.DefaultColumnWidth(), 10.0, 0.01);

        const SheetPageSetup& pa = a.PageSetup();
        const SheetPageSetup& pb = b.PageSetup();
        EXPECT_EQ(pb.left_margin, pa.left_margin);
        EXPECT_EQ(pb.bottom_margin, pa.bottom_margin);
        EXPECT_EQ(pb.header_margin, pa.header_margin);
        EXPECT_EQ(pb.header_left, u"links");
        EXPECT_EQ(pb.header_right, u"&P");
        EXPECT_EQ(pb.footer_center, u"Mitte");
        EXPECT_EQ(pb.paper_size, 9);
        EXPECT_EQ(pb.scale, 80);
        EXPECT_TRUE(pb.landscape && pb.draft && pb.black_and_white && pb.fit_to_page);
        EXPECT_EQ(pb.fit_width, 2);
        EXPECT_TRUE(pb.print_gridlines && pb.center_horizontally);
        // Settings left unset must stay unset after reading.
        EXPECT_FALSE(pb.center_vertically || pb.print_headings || pb.across_then_down);
        EXPECT_EQ(pb.row_breaks, pa.row_breaks);
        EXPECT_EQ(pb.column_breaks, pa.column_breaks);
        // BIFF5 names come before the sheet directory, where our reader does not take them yet.
        if (format == ffBIFF8) {
            EXPECT_EQ(pb.print_area, pa.print_area);
            EXPECT_EQ(pb.print_title_rows, u"$1:$2");
            EXPECT_EQ(pb.print_title_columns, u"$A:$B");
            EXPECT_EQ(copy.Worksheets().Item(2)->PageSetup().print_title_rows, u"$3:$3");
            EXPECT_EQ(copy.Worksheets().Item(2)->PageSetup().print_title_columns, u"");
        }

        const SheetView& vb = b.View();
        EXPECT_FALSE(vb.show_gridlines);
        EXPECT_EQ(vb.zoom, 85);
        EXPECT_TRUE(vb.frozen_panes);
        EXPECT_EQ(vb.pane_x, 1);
        EXPECT_EQ(vb.pane_y, 2);
        EXPECT_EQ(vb.pane_top_row, 2);
        EXPECT_EQ(vb.pane_left_col, 1);
        EXPECT_EQ(b.Selection(), (CellRect{4, 1, 6, 3}));
        EXPECT_TRUE(b.Protection().is_protected);
        EXPECT_EQ(b.Protection().password_hash, 0xCC3D);
        // Protection options are compared only for BIFF8.
        if (format == ffBIFF8) {
            EXPECT_EQ(b.Protection().options, 0x4400);
        }
    }
}

// The copy from the first save, saved and read again, must write exactly the same bytes as that
// second copy: after one round the write-read cycle no longer changes the stream.
TEST(WriterRoundTrip, SavingTheCopyAgainGivesTheSameStream) {
    TXLSWorkbook book;
    fill(book);
    // The second sheet gets a cell so that its cell table is part of the comparison.
    put(*book.Worksheets().Item(2), 0, 0, u"zweite");
    TXLSWorkbook copy;
    round_trip(book, ffBIFF8, copy);
    TXLSWorkbook second;
    round_trip(copy, ffBIFF8, second);
    // Both copies are written with TXLSWriter directly, and their stream bytes compared whole.
    TXLSWriter first_writer(copy, ffBIFF8), second_writer(second, ffBIFF8);
    ASSERT_EQ(first_writer.WriteBiff(), 1);
    ASSERT_EQ(second_writer.WriteBiff(), 1);
    EXPECT_EQ(first_writer.StreamBytes(), second_writer.StreamBytes());
}

// The BIFF writer's globals, shared strings, sheet directory, BIFF5 layout and saved files.
#include <gtest/gtest.h>

#include <sstream>

#include "biff/biff_file_writer.h"
#include "biff/kept_file_item.h"
#include "platform/code_page.h"
#include "platform/compound_file.h"
#include "support/test_support.h"
#include "workbook/cell_formats.h"
#include "workbook/string_table.h"
#include "workbook/workbook_formats.h"
#include "written_stream.h"

using namespace written;
using test_support::bytes_equal;
using test_support::hex_bytes;

namespace {

// Writes each UTF-16 code unit through ByteWriter::u16, two bytes apiece, so expected record
// bodies can be built from readable text; u"Arial" gives 10 bytes.
Bytes utf16(std::u16string_view text) {
    return body([&](ByteWriter& w) {
        for (char16_t c : text)
            w.u16(c);
    });
}

// The strings of an SST record group, joined across CONTINUE records the way the format
// defines: a string cut at a record's end goes on after the option byte of the next one.
std::vector<std::u16string> sst_strings(const std::vector<Record>& globals, std::uint32_t& total,
                                        std::uint32_t& unique) {
    // Collects the first SST record and the CONTINUE records directly after it; the break means a
    // second SST, if any, is never looked at.
    std::vector<const Record*> group;
    for (std::size_t i = 0; i < globals.size(); ++i) {
        if (globals[i].id != biff_record::kSst) continue;
        group.push_back(&globals[i]);
        for (std::size_t j = i + 1; j < globals.size() && globals[j].id == biff_record::kContinue;
             ++j)
            group.push_back(&globals[j]);
        break;
    }
    std::vector<std::u16string> out;
    // Without an SST the result is empty and total and unique keep whatever the caller set, so
    // callers start them at 0.
    if (group.empty()) return out;
    // The SST body opens with two u32 counts, all string references and then unique strings, so
    // the first string header starts at offset 8.
    total = group[0]->u32(0);
    unique = group[0]->u32(4);
    std::size_t record = 0, at = 8;
    while (out.size() < unique) {
        // A string header that would start exactly at a record's end is read from offset 0 of the
        // next CONTINUE, with no option byte skipped; only a string cut inside its text resumes
        // after one.
        if (at >= group[record]->body.size()) {
            ++record;
            at = 0;
            // Running out of records before unique strings are read fails the test, and the break
            // stops the loop from indexing past the group.
            EXPECT_LT(record, group.size());
            if (record >= group.size()) break;
        }
        const Record* r = group[record];
        std::size_t count = r->u16(at);
        // Each header is a u16 character count and an option byte; the test requires option 1, so
        // every character takes two bytes.
        EXPECT_EQ(r->body[at + 2], 1) << "strings are written as UTF-16";
        at += 3;
        std::u16string text;
        while (text.size() < count) {
            // A string cut at a record's end goes on in the next record after one option byte,
            // checked to be 1, so reading resumes at offset 1.
            if (at >= r->body.size()) {
                r = group[++record];
                EXPECT_EQ(r->body[0], 1) << "a continued string starts with its option byte";
                at = 1;
            }
            text += static_cast<char16_t>(r->u16(at));
            at += 2;
        }
        out.push_back(text);
    }
    return out;
}

// Builds count letters cycling through A to Z, starting shift places in: letters(3, 25) gives ZAB,
// and letters(28) gives A to Z then AB.
std::u16string letters(std::size_t count, int shift = 0) {
    std::u16string s;
    for (std::size_t i = 0; i < count; ++i)
        s += static_cast<char16_t>(u'A' + (i + shift) % 26);
    return s;
}

}  // namespace

// A workbook with one empty sheet must give exactly this record sequence in its globals substream,
// with fixed counts of FONT, FORMAT, XF and STYLE records when the workbook adds no formats of its
// own.
TEST(WriterGlobals, FreshWorkbookRecordsInOrder) {
    TXLSWorkbook book;
    book.Worksheets().Add();
    const auto streams = write_workbook(book);
    std::vector<std::uint16_t> expected = {biff_record::kBof,          biff_record::kCodePage,
                                           biff_record::kDsf,          biff_record::kWindow1,
                                           biff_record::kBackup,       biff_record::kDateMode,
                                           biff_record::kPrecision,    biff_record::kRefMode,
                                           biff_record::kFnGroupCount, biff_record::kBookBool};
    expected.insert(expected.end(), 4, biff_record::kFont);
    expected.insert(expected.end(), 4, biff_record::kFormat);
    expected.insert(expected.end(), 21, biff_record::kXf);
    expected.insert(expected.end(), 6, biff_record::kStyle);
    // Part B always names the workbook's own sheets for formulas: the internal SUPBOOK.
    for (auto id : {biff_record::kPalette, biff_record::kCountry, biff_record::kRecalcId,
                    biff_record::kBoundSheet, biff_record::kSupBook, biff_record::kEof})
        expected.push_back(id);
    // streams[0] is the globals substream and each later element is one sheet in order, as
    // streams[2] for the second sheet below shows.
    EXPECT_EQ(ids_of(streams[0]), expected);

    const std::vector<Record>& g = streams[0];
    EXPECT_TRUE(bytes_equal(hex_bytes("0006 0500 AF18 CD07 C9800000 06010000"), g[0].body));
    EXPECT_TRUE(bytes_equal(hex_bytes("B004"), g[1].body));
    EXPECT_TRUE(bytes_equal(hex_bytes("0000 0000 BC25 7215 3800 0000 0000 0100 5802"),
                            with_id(g, biff_record::kWindow1)[0].body));
    Bytes arial = hex_bytes("C800 0000 FF7F 9001 0000 00 00 00 00 05 01");
    Bytes name = utf16(u"Arial");
    arial.insert(arial.end(), name.begin(), name.end());
    // The first FONT body is a fixed header ending in the name's length and an option byte,
    // followed by the name in UTF-16, so the expected bytes join the header with utf16(u"Arial").
    EXPECT_TRUE(bytes_equal(arial, with_id(g, biff_record::kFont)[0].body));
    const auto formats = with_id(g, biff_record::kFormat);
    // Only each FORMAT record's first u16, its format index, is checked here: 5 for the first and
    // 8 for the fourth.
    EXPECT_EQ(formats[0].u16(0), 5);
    EXPECT_EQ(formats[3].u16(0), 8);
    const auto xfs = with_id(g, biff_record::kXf);
    EXPECT_TRUE(bytes_equal(hex_bytes("0000 0000 F5FF 20 00 00 00 00004020 40201000 C020"),
                            xfs[0].body));  // the Normal style
    EXPECT_TRUE(bytes_equal(hex_bytes("0000 0000 0100 20 00 00 00 00004020 40201000 C020"),
                            xfs[15].body));  // the default cell format, based on XF 0
    EXPECT_EQ(xfs[16].u16(2), 44);           // Currency
    EXPECT_TRUE(bytes_equal(hex_bytes("1380 03 FF"), with_id(g, biff_record::kStyle)[0].body));
    const Record palette = with_id(g, biff_record::kPalette)[0];
    // PALETTE is a u16 count then 56 colours of four bytes each, 2 + 224 = 226 bytes; colour n
    // sits at offset 2 + 4n.
    ASSERT_EQ(palette.body.size(), 2u + 56 * 4);
    EXPECT_EQ(palette.u32(2), 0x000000u);
    EXPECT_EQ(palette.u32(6), 0xFFFFFFu);
    EXPECT_EQ(palette.u32(10), 0x0000FFu);  // red: red + green × 256 + blue × 65536
    EXPECT_TRUE(
        bytes_equal(hex_bytes("C1010000 FFFFFF00"), with_id(g, biff_record::kRecalcId)[0].body));
}

// Sheet names in German and Chinese exercise the UTF-16 path of BOUNDSHEET, and the third sheet
// keeps the default name Sheet3 from its position.
TEST(WriterGlobals, SheetDirectoryPointsAtEachSheetsBof) {
    TXLSWorkbook book;
    IXLSWorkSheets& sheets = book.Worksheets();
    sheets.Add()->SetName(u"Zahlen");
    sheets.Add()->SetName(u"数据");
    sheets.Add()->SetVisible(2);
    // Item counts from 1, as Item(1) returning Sheet1 in another test shows, so this cell lands on
    // the second sheet and makes its substream longer than the others.
    put(*sheets.Item(2), 3, 3, u"x");
    TXLSWriter writer(book, ffBIFF8);
    ASSERT_EQ(writer.WriteBiff(), biff_codes::kOk);
    const Bytes stream = writer.StreamBytes();
    // records_of parses the one stream from StreamBytes, globals and sheets together, so the
    // offsets in BOUNDSHEET can be checked against the raw bytes.
    const auto records = records_of(stream);
    const auto boundsheets = with_id(records, biff_record::kBoundSheet);
    ASSERT_EQ(boundsheets.size(), 3u);
    const std::u16string names[] = {u"Zahlen", u"数据", u"Sheet3"};
    for (int i = 0; i < 3; ++i) {
        const Record& b = boundsheets[static_cast<std::size_t>(i)];
        // Each BOUNDSHEET opens with the u32 stream offset of its sheet's BOF, which must equal
        // the position the writer recorded for Sheet(i), counted from 0.
        const std::uint32_t position = b.u32(0);
        EXPECT_EQ(position, writer.Sheet(i).position);
        EXPECT_EQ(le::get_u16(stream, position), biff_record::kBof);
        // The BOF body starts 4 bytes past the record start, after its id and length, so position
        // + 6 is its second field, the substream type.
        EXPECT_EQ(le::get_u16(stream, position + 6), 0x0010);
        // Bytes 4 to 7 are visibility, sheet kind, name length in characters and option byte 1 for
        // UTF-16; only the third sheet, set with SetVisible(2), carries 2.
        EXPECT_EQ(b.body[4], i == 2 ? 2 : 0);
        EXPECT_EQ(b.body[5], 0);
        EXPECT_EQ(b.body[6], names[i].size());
        EXPECT_EQ(b.body[7], 1);
        EXPECT_TRUE(bytes_equal(utf16(names[i]), std::span(b.body).subspan(8)));
    }
    // The last sheet's records end exactly at the end of the stream, so nothing follows its EOF.
    EXPECT_EQ(writer.Sheet(2).position + writer.Sheet(2).total(), stream.size());
}

// Writing a workbook with no sheets adds Sheet1 to the workbook itself, not only to the output, so
// Count reads 1 afterwards.
TEST(WriterGlobals, WorkbookWithoutSheetsGetsSheet1) {
    TXLSWorkbook book;
    const auto streams = write_workbook(book);
    ASSERT_EQ(book.Worksheets().Count(), 1);
    EXPECT_EQ(book.Worksheets().Item(1)->Name(), u"Sheet1");
    EXPECT_EQ(streams.size(), 2u);
    // An empty sheet: no INDEX, no rows, DIMENSIONS 0, 0, 0, 256.
    EXPECT_TRUE(with_id(streams[1], biff_record::kIndex).empty());
    EXPECT_TRUE(bytes_equal(hex_bytes("00000000 00000000 0000 0001 0000"),
                            with_id(streams[1], biff_record::kDimensions).at(0).body));
}

// Both saves must report two selected sheets; a count carried over from the first save would not
// give 2 again on the second.
TEST(WriterGlobals, SelectedSheetCountIsCountedAfreshAtEachSave) {
    TXLSWorkbook book;
    book.Worksheets().Add();
    book.Worksheets().Add()->View().selected = true;
    book.Worksheets().Activate(2);
    for (int save = 0; save < 2; ++save) {
        const auto streams = write_workbook(book);
        const Record window1 = with_id(streams[0], biff_record::kWindow1).at(0);
        // Activate(2) makes the second sheet active, and WINDOW1 stores that counting from 0,
        // hence 1.
        EXPECT_EQ(window1.u16(10), 1) << "active sheet";
        EXPECT_EQ(window1.u16(14), 2) << "selected sheets, save " << save;
        EXPECT_EQ(with_id(streams[2], biff_record::kWindow2).at(0).u16(0) & 0x0200, 0x0200);
    }
}

// Only fonts, formats and XFs that something uses are written, and every reference in the output
// uses the written index rather than the in-memory one.
TEST(WriterGlobals, FormatsReferToOutputIndexes) {
    TXLSWorkbook book;
    IXLSWorksheet& sheet = *book.Worksheets().Add();
    TXLSStyleXFs& styles = book.Styles();
    TXLSStyleFont bold;
    bold.Bold = true;
    bold.Color = {StyleColorKind::RGB, 0x0000FF, 0};  // pure red as 0x00BBGGRR
    const int font = styles.Fonts().Append(bold);
    // SetFont returns a new XF derived from XF 15; ReleaseUse gives up its use, leaving it with no
    // user, as the XF count of 22 below confirms.
    const int unused_xf = styles.SetFont(15, font);  // left out: nothing uses it
    styles.ReleaseUse(unused_xf);
    // XF 15 with the user format "0.000", then a bold copy of that XF; only bold_xf ends up on a
    // cell.
    const int xf = styles.SetNumFormat(15, styles.NumFormats().FindOrAddFormat(u"0.000"));
    const int bold_xf = styles.SetFont(xf, font);
    put(sheet, 0, 0, 1.25);
    sheet.SetCellXF(0, 0, bold_xf);
    const auto streams = write_workbook(book);
    const auto fonts = with_id(streams[0], biff_record::kFont);
    // The four fonts of a fresh workbook plus the bold one make 5.
    ASSERT_EQ(fonts.size(), 5u);
    // 700 at offset 6 is the bold weight.
    EXPECT_EQ(fonts[4].u16(6), 700);
    EXPECT_EQ(fonts[4].u16(4), 10);  // nearest palette entry: red, colour index 10
    const auto xfs = with_id(streams[0], biff_record::kXf);
    ASSERT_EQ(xfs.size(), 22u);    // the XF with no user is not written
    EXPECT_EQ(xfs[21].u16(0), 5);  // the fifth font is font 5: there is no font 4
    // The first user number format gets index 164, the same index the fifth FORMAT record below
    // carries.
    EXPECT_EQ(xfs[21].u16(2), 164);
    EXPECT_EQ(xfs[21].u16(4), 0x0001);  // a cell format based on XF 0, locked
    const auto cells = with_id(streams[1], biff_record::kRk);
    ASSERT_EQ(cells.size(), 1u);
    // The RK cell's XF index at offset 4 must be 21, the written position of bold_xf once the
    // unused XF is skipped, whatever its in-memory index.
    EXPECT_EQ(cells[0].u16(4), 21);
    const auto formats = with_id(streams[0], biff_record::kFormat);
    ASSERT_EQ(formats.size(), 5u);
    // The fifth FORMAT holds index 164, length 5, option byte 1 and "0.000" in UTF-16.
    EXPECT_TRUE(bytes_equal(hex_bytes("A400 0500 01 3000 2E00 3000 3000 3000"), formats[4].body));
}

// Print area and print titles on the second sheet become built-in NAME records, which bring an
// EXTERNSHEET after the internal SUPBOOK at the end of the globals.
TEST(WriterGlobals, PrintAreasAndTitlesAreBuiltInNames) {
    TXLSWorkbook book;
    book.Worksheets().Add();
    IXLSWorksheet& sheet = *book.Worksheets().Add();
    // The rectangle reaches past the sheet's limits; the NAME checked below must hold it cut to
    // them.
    sheet.PageSetup().print_area = CellRect{1, 0, 70000, 300};
    sheet.PageSetup().print_title_rows = u"$1:$2";
    const std::vector<Record> g = write_workbook(book)[0];
    const auto ids = ids_of(g);
    const std::vector<std::uint16_t> tail = {biff_record::kSupBook, biff_record::kExternSheet,
                                             biff_record::kName, biff_record::kName,
                                             biff_record::kEof};
    ASSERT_GE(ids.size(), tail.size());
    // The globals must end with exactly these five records in this order.
    EXPECT_EQ(std::vector<std::uint16_t>(ids.end() - 5, ids.end()), tail);
    const auto at = g.end() - 5;
    EXPECT_TRUE(bytes_equal(hex_bytes("0200 0104"), at[0].body));
    EXPECT_TRUE(bytes_equal(hex_bytes("0100 0000 0100 0100"), at[1].body));
    // The print area, cut to the sheet's limits, on the second sheet (itab 2, XTI 0).
    EXPECT_TRUE(bytes_equal(hex_bytes("2000 00 01 0B00 0000 0200 00000000 00 06 "
                                      "3B 0000 0100 FFFF 0000 FF00"),
                            at[2].body));
    EXPECT_TRUE(bytes_equal(hex_bytes("2000 00 01 0B00 0000 0200 00000000 00 07 "
                                      "3B 0000 0000 0100 0000 FF00"),
                            at[3].body));
    // Without such names part B is the internal SUPBOOK and the EOF.
    TXLSWorkbook plain;
    plain.Worksheets().Add();
    const auto plain_globals = write_workbook(plain)[0];
    const auto supbooks = with_id(plain_globals, biff_record::kSupBook);
    ASSERT_EQ(supbooks.size(), 1U);
    EXPECT_TRUE(bytes_equal(hex_bytes("0100 0104"), supbooks[0].body));
    EXPECT_TRUE(with_id(plain_globals, biff_record::kExternSheet).empty());
    EXPECT_TRUE(with_id(plain_globals, biff_record::kName).empty());
}

// A string that does not fit in the SST record is cut between whole UTF-16 characters, and each
// CONTINUE that carries its rest starts with option byte 1.
TEST(WriterSst, LongStringIsSplitBetweenCharactersWithTheOptionByte) {
    TXLSWorkbook book;
    IXLSWorksheet& sheet = *book.Worksheets().Add();
    // 8 bytes of counts + (3 + 4000) + (3 + 3986) = 8000 bytes of SST body before the long one.
    const std::u16string first = letters(2000), second = letters(1993, 1),
                         long_one = letters(5000, 2);
    put(sheet, 0, 0, first);
    put(sheet, 1, 0, second);
    put(sheet, 2, 0, long_one);
    // Putting first again adds a reference but no new string, so total is 4 and unique 3.
    put(sheet, 3, 0, first);
    const auto streams = write_workbook(book);
    const std::vector<Record>& g = streams[0];
    const auto sst = with_id(g, biff_record::kSst);
    ASSERT_EQ(sst.size(), 1u);
    // After 8000 bytes the long string's 3-byte header and its first 110 characters fit: 8000 + 3
    // + 220 = 8223; one more character would make 8225, past the 8224-byte limit of a BIFF8 record
    // body.
    EXPECT_EQ(sst[0].body.size(), 8000u + 3 + 2 * 110);
    // Finds the SST in the full globals list by its offset, so the records right after it can be
    // checked by position.
    auto after = std::find_if(g.begin(), g.end(),
                              [&](const Record& r) { return r.offset == sst[0].offset; });
    ASSERT_EQ((after + 1)->id, biff_record::kContinue);
    // The first CONTINUE holds the option byte and 4111 characters, 1 + 8222 = 8223 bytes; the
    // second holds the remaining 5000 - 110 - 4111 = 779 characters, 1 + 1558 bytes.
    EXPECT_EQ((after + 1)->body.size(), 1u + 2 * 4111);
    EXPECT_EQ((after + 1)->body[0], 0x01);
    EXPECT_EQ((after + 2)->id, biff_record::kContinue);
    EXPECT_EQ((after + 2)->body.size(), 1u + 2 * (5000 - 110 - 4111));
    EXPECT_EQ((after + 3)->id, biff_record::kExtSst);

    std::uint32_t total = 0, unique = 0;
    // Reading the group back joins the pieces, and the long string must come back whole.
    const auto strings = sst_strings(g, total, unique);
    EXPECT_EQ(total, 4u);
    EXPECT_EQ(unique, 3u);
    ASSERT_EQ(strings.size(), 3u);
    EXPECT_EQ(strings[0], first);
    EXPECT_EQ(strings[1], second);
    EXPECT_EQ(strings[2], long_one);
}

// 3000 distinct strings, one per row, give 3000 / 8 = 375 EXTSST buckets, each pointing at the
// stream offset of its bucket's first string.
TEST(WriterSst, ExtsstPointsAtEveryEighthString) {
    TXLSWorkbook book;
    IXLSWorksheet& sheet = *book.Worksheets().Add();
    std::vector<std::u16string> texts;
    for (int i = 0; i < 3000; ++i) {
        // A letter run of 1 to 37 characters plus '#' and the row number keeps every string
        // distinct, so all 3000 are unique and appear in row order.
        texts.push_back(letters(static_cast<std::size_t>(1 + i % 37), i) + u"#" +
                        CodePage::utf8_to_utf16(std::to_string(i)));
        put(sheet, i, 0, texts.back());
    }
    TXLSWriter writer(book, ffBIFF8);
    ASSERT_EQ(writer.WriteBiff(), biff_codes::kOk);
    const Bytes stream = writer.StreamBytes();
    const auto g = substreams(records_of(stream))[0];
    std::uint32_t total = 0, unique = 0;
    EXPECT_EQ(sst_strings(g, total, unique), texts);

    const Record extsst = with_id(g, biff_record::kExtSst).at(0);
    // The first u16 is the strings per bucket, 8; then come 375 entries of 8 bytes each, of which
    // the test reads a u32 stream position at entry offset 0 and a u16 in-record offset at 4.
    EXPECT_EQ(extsst.u16(0), 8);
    ASSERT_EQ(extsst.body.size(), 2u + 8 * 375);
    for (std::size_t bucket = 0; bucket < 375; ++bucket) {
        const std::uint32_t position = extsst.u32(2 + 8 * bucket);
        const std::uint16_t in_record = extsst.u16(6 + 8 * bucket);
        // The position holds the bucket's first string: its count, then the option byte 1.
        EXPECT_EQ(le::get_u16(stream, position), texts[bucket * 8].size()) << bucket;
        EXPECT_EQ(stream[position + 2], 1);
        // Stepping back by the in-record offset lands on the record's id, so that offset counts
        // from the start of the record header, and the record must be the SST or one of its
        // CONTINUEs.
        const std::uint16_t id = le::get_u16(stream, position - in_record);
        EXPECT_TRUE(id == biff_record::kSst || id == biff_record::kContinue) << bucket;
    }
}

// BIFF5 writes text as 8-bit bytes in the workbook's code page behind a length byte, has no SST or
// DSF, uses shorter XF and WINDOW2 bodies, and puts extern sheet records right after CODEPAGE.
TEST(WriterBiff5, EightBitTextsLabelsAndTheBiff5Layout) {
    TXLSWorkbook book;
    IXLSWorksheet& sheet = *book.Worksheets().Add();
    sheet.SetName(u"Café");
    put(sheet, 0, 0, u"née\r\nligne\nfin");
    put(sheet, 1, 1, 2.5);
    // The row past the limit is dropped: only rows 0 and 1 get ROW records, and DIMENSIONS ends at
    // row 2.
    put(sheet, 20000, 0, 1.0);  // past the last BIFF5 row
    const auto streams = write_workbook(book, ffBIFF5);
    ASSERT_EQ(streams.size(), 2u);
    const std::vector<Record>& g = streams[0];
    EXPECT_TRUE(bytes_equal(hex_bytes("0005 0500 6C09 C907"), g[0].body));
    EXPECT_TRUE(bytes_equal(hex_bytes("E404"), g[1].body));  // the workbook's code page, 1252
    // g[2] to g[4] are the extern sheet records after CODEPAGE; g[3] carries the name's length 4,
    // another byte and the four code-page bytes of Café.
    EXPECT_EQ(g[2].id, biff_record::kExternCount);
    EXPECT_TRUE(bytes_equal(hex_bytes("04 03 436166E9"), g[3].body));
    EXPECT_TRUE(bytes_equal(hex_bytes("01 04"), g[4].body));
    EXPECT_TRUE(with_id(g, biff_record::kSst).empty());
    EXPECT_TRUE(with_id(g, biff_record::kDsf).empty());
    EXPECT_EQ(with_id(g, biff_record::kXf).at(0).body.size(), 16u);
    // In BIFF5 the BOUNDSHEET name follows a single length byte, 4 for Café, with no option byte.
    Bytes boundsheet = hex_bytes("00 00 04 436166E9");
    EXPECT_TRUE(bytes_equal(boundsheet,
                            std::span(with_id(g, biff_record::kBoundSheet).at(0).body).subspan(4)));
    EXPECT_TRUE(bytes_equal(hex_bytes("05 417269616C"),
                            std::span(with_id(g, biff_record::kFont).at(0).body).subspan(14)));

    const std::vector<Record>& s = streams[1];
    EXPECT_EQ(s[0].body.size(), 8u);
    const Record label = with_id(s, biff_record::kLabel).at(0);
    // The line feeds switched wrap-text on: the cell has a format of its own, XF 21.
    EXPECT_TRUE(
        bytes_equal(hex_bytes("0000 0000 1500 0D00 6EE965 0D 6C69676E65 0D 66696E"), label.body));
    EXPECT_TRUE(bytes_equal(hex_bytes("0000 0200 0000 0200 0000"),
                            with_id(s, biff_record::kDimensions).at(0).body));
    EXPECT_EQ(with_id(s, biff_record::kRow).size(), 2u);
    EXPECT_EQ(with_id(s, biff_record::kWindow2).at(0).body.size(), 10u);
    const Record index = with_id(s, biff_record::kIndex).at(0);
    EXPECT_TRUE(
        bytes_equal(hex_bytes("00000000 0000 0200 00000000"), std::span(index.body).first(12)));
    // The sheet's settings repeat the extern sheet records after DEFAULTROWHEIGHT.
    const auto ids = ids_of(s);
    const auto at = std::find(ids.begin(), ids.end(), biff_record::kDefaultRowHeight);
    // at + 3 must still lie inside ids before at + 1 is read.
    ASSERT_LT(at + 3, ids.end());
    EXPECT_EQ(*(at + 1), biff_record::kExternCount);
}

namespace {

// Opens the named stream below root and returns all its bytes; when the open fails the test is
// marked failed and an empty buffer comes back. The read count is not checked.
Bytes read_stream(CompoundStorage& root, std::u16string_view name) {
    std::unique_ptr<CompoundStream> stream;
    EXPECT_TRUE(CompoundFile::succeeded(root.open_stream(name, stream)));
    if (!stream) return {};
    Bytes out(stream->size());
    std::size_t read = 0;
    stream->read(out, read);
    return out;
}

// A reader that only gives the workbook a sheet, a code name and a kept VBA storage, and
// reports the format it was asked to.
class MacroReader : public IXLSFileReader {
public:
    explicit MacroReader(int format) : format_(format) {}
    // Ignores both string arguments: clears the book, adds one sheet with a code name, sets the
    // workbook code name and builds an in-memory compound file whose _VBA_PROJECT_CUR storage
    // holds a three-byte PROJECT stream.
    int ReadFile(TXLSWorkbook& book, const std::u16string&, const std::u16string&) override {
        book.ResetContents();
        book.Worksheets().Add()->CodeName() = u"Tabelle1";
        book.CodeName() = u"DieseArbeitsmappe";
        std::unique_ptr<CompoundStorage> root;
        CompoundFile::create_memory(root);
        std::unique_ptr<CompoundStorage> vba;
        root->create_storage(u"_VBA_PROJECT_CUR", vba);
        std::unique_ptr<CompoundStream> s;
        vba->create_stream(u"PROJECT", s);
        std::size_t written = 0;
        const Bytes bytes = {'I', 'D', '='};
        s->write(bytes, written);
        // The storage is copied from the in-memory root into a TXLSFileStorage, which becomes the
        // workbook's kept VBA storage; ReadFrom must return 1.
        auto storage = std::make_unique<TXLSFileStorage>(u"_VBA_PROJECT_CUR");
        EXPECT_EQ(storage->ReadFrom(*root), 1);
        book.VBAStorage() = std::make_unique<TXLSKeptFileItem>(std::move(storage));
        return 1;
    }
    // Reading from a stream is not offered: it always returns -1.
    int ReadStream(TXLSWorkbook&, std::istream&, const std::u16string&) override { return -1; }
    int FileFormat() const override { return format_; }

private:
    int format_;
};

}  // namespace

// ScopedWorkbookFormats installs BiffFileWriter as the writer for this test's scope; the saved
// Workbook stream is padded to a multiple of 512 bytes and must start with what a fresh TXLSWriter
// builds.
TEST(WriterFile, SavedWorkbookIsAPaddedCompoundFile) {
    ScopedWorkbookFormats formats(
        WorkbookFormats{{}, {}, [] { return std::make_unique<BiffFileWriter>(); }, {}});
    test_support::TempDir dir;
    TXLSWorkbook book;
    put(*book.Worksheets().Add(), 0, 0, 1.0);
    const std::u16string path = CodePage::utf8_to_utf16((dir / "out.xls").string());
    ASSERT_EQ(book.SaveAs(path), 1);
    // Saving records the format and the path on the book.
    EXPECT_EQ(book.FileFormat(), ffBIFF8);
    EXPECT_EQ(book.FileName(), path);
    std::unique_ptr<CompoundStorage> root;
    ASSERT_TRUE(CompoundFile::succeeded(CompoundFile::open_file(dir / "out.xls", root)));
    const Bytes stream = read_stream(*root, u"Workbook");
    EXPECT_EQ(stream.size() % 512, 0u);
    TXLSWriter writer(book, ffBIFF8);
    ASSERT_EQ(writer.WriteBiff(), 1);
    const Bytes built = writer.StreamBytes();
    // The padding follows the built bytes, so the file's stream may be longer but must begin with
    // them.
    ASSERT_GE(stream.size(), built.size());
    EXPECT_TRUE(bytes_equal(built, std::span(stream).first(built.size())));

    std::ostringstream out;
    // Saving to a stream in BIFF5 writes a compound file whose stream is named Book, padded the
    // same way.
    ASSERT_EQ(book.SaveAs(out, ffBIFF5), 1);
    const std::string image = out.str();
    ASSERT_TRUE(CompoundFile::succeeded(CompoundFile::open_bytes(
        std::span(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()), root)));
    EXPECT_EQ(read_stream(*root, u"Book").size() % 512, 0u);

    // A path into a folder that does not exist gives -2; a name of blanks gives -1.
    EXPECT_EQ(book.SaveAs(CodePage::utf8_to_utf16((dir / "no/such/folder/x.xls").string())), -2);
    EXPECT_EQ(book.SaveAs(u"  "), -1);
}

// A workbook read as BIFF8 keeps its VBA storage, OBJPROJ and CODENAME records when saved as
// BIFF8; read as BIFF5, all of them are dropped from the BIFF8 save.
TEST(WriterFile, KeptMacroStorageAndCodeNamesGoBackOnlyToTheirOwnFormat) {
    for (int source : {ffBIFF8, ffBIFF5}) {
        ScopedWorkbookFormats formats(
            WorkbookFormats{[source] { return std::make_unique<MacroReader>(source); },
                            {},
                            [] { return std::make_unique<BiffFileWriter>(); },
                            {}});
        test_support::TempDir dir;
        // Open needs an existing file; MacroReader never looks at its four bytes.
        test_support::write_file(dir / "in.xls", std::string("\xD0\xCF\x11\xE0", 4));
        TXLSWorkbook book;
        ASSERT_EQ(book.Open(CodePage::utf8_to_utf16((dir / "in.xls").string())), 1);
        ASSERT_EQ(book.SaveAs(CodePage::utf8_to_utf16((dir / "out.xls").string())), 1);
        std::unique_ptr<CompoundStorage> root;
        ASSERT_TRUE(CompoundFile::succeeded(CompoundFile::open_file(dir / "out.xls", root)));
        std::unique_ptr<CompoundStorage> vba;
        const bool kept = CompoundFile::succeeded(root->open_storage(u"_VBA_PROJECT_CUR", vba));
        EXPECT_EQ(kept, source == ffBIFF8);
        const auto streams = substreams(records_of(unpadded(read_stream(*root, u"Workbook"))));
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(with_id(streams[0], biff_record::kObjProj).size(), kept ? 1u : 0u);
        const auto names = with_id(streams[0], biff_record::kCodeName);
        ASSERT_EQ(names.size(), kept ? 1u : 0u);
        if (kept) {
            // 0x0011 is the 17 characters of DieseArbeitsmappe, followed by option byte 1 and the
            // name in UTF-16.
            Bytes expected = hex_bytes("1100 01");
            const Bytes text = utf16(u"DieseArbeitsmappe");
            expected.insert(expected.end(), text.begin(), text.end());
            EXPECT_TRUE(bytes_equal(expected, names[0].body));
            // The sheet's own code name, Tabelle1, gives one CODENAME in its substream as well.
            EXPECT_EQ(with_id(streams[1], biff_record::kCodeName).size(), 1u);
        }
    }
}

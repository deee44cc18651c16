/*
 * Tests for reading BIFF5 and BIFF8 workbook streams into the workbook model. Most tests build a
 * stream with the fixture StreamBuilder, often through one_sheet, and read it into a TXLSWorkbook
 * through TXLSReader. They then check cells, sheets, styles and page settings through the model,
 * whose sheet indices start at 1. Shared-string tests feed chunk lists straight to SharedStrings
 * instead. The read results seen here are 1 for a complete stream, 100 when the final EOF is
 * missing and -1 when the stream cannot be read. Further tests check bounds against hostile
 * counts, compare rewritten BIFF8 bytes to prove short records are skipped, and open through the
 * workbook and from compound files.
 */
#include "biff/xls_reader.h"

#include <gtest/gtest.h>

#include <sstream>

#include "biff/kept_file_item.h"
#include "biff/reader_strings.h"
#include "biff/xls_writer.h"
#include "platform/code_page.h"
#include "support/test_support.h"
#include "workbook/cell_formats.h"
#include "workbook/cell_value.h"
#include "workbook/sheet_list.h"
#include "workbook/string_table.h"
#include "workbook/workbook.h"
#include "workbook/workbook_formats.h"
#include "workbook_fixtures.h"

using namespace fixtures;

namespace {

// Returns the reader's result code; the password defaults to empty.
int read(TXLSWorkbook& book, const Bytes& stream, const std::u16string& password = {}) {
    TXLSReader reader(book, password);
    return reader.read_bytes(stream);
}

Variant value(TXLSWorkbook& book, int sheet, int row, int col) {
    return cell_value(*book.Worksheets().Item(sheet), row, col);
}

std::u16string text(TXLSWorkbook& book, int sheet, int row, int col) {
    Variant v = value(book, sheet, row, col);
    // The placeholder makes a failed comparison show that the cell held no text, instead of
    // calling string() on another kind.
    return v.is_string() ? v.string() : u"<not a text>";
}

double number(TXLSWorkbook& book, int sheet, int row, int col) {
    Variant v = value(book, sheet, row, col);
    // Date cells count as numbers here so their serials can be compared; -999999 marks any other
    // kind.
    return v.is_number() || v.kind() == Variant::Kind::DateTime ? v.to_double() : -999999;
}

// Globals with one worksheet named "S" and an optional part in between, then the sheet's cells.
Bytes one_sheet(const std::function<void(StreamBuilder&)>& globals,
                const std::function<void(StreamBuilder&)>& cells, std::uint16_t version = kBiff8) {
    StreamBuilder s(version);
    s.bof(kGlobals);
    // Every stream gets this one XF before the caller's records, so the XFs a caller adds are
    // numbered from 1.
    s.style_xf();
    globals(s);
    s.bound_sheet("S").eof().bof(kWorksheet);
    cells(s);
    s.eof();
    return s.bytes();
}

TXLSBlobList group_of(const std::vector<Bytes>& bodies) {
    TXLSBlobList group;
    for (const Bytes& b : bodies) {
        auto blob = std::make_unique<TXLSBlob>(b.size());
        blob->append_bytes(b);
        // An empty body becomes a null slot, which stands for a CONTINUE record with no bytes.
        group.Put(group.count(), b.empty() ? nullptr : std::move(blob));
    }
    return group;
}

std::vector<std::u16string> texts(const TXLSBlobList& group, int code_page = 1252) {
    SharedStrings strings;
    // The code page decodes 8-bit strings; the strings come back in table order.
    strings.read(group, code_page);
    std::vector<std::u16string> out;
    for (std::size_t i = 0; i < strings.size(); ++i)
        out.push_back(strings.text(i));
    return out;
}

}  // namespace

TEST(XlsReader, DecodesRkValues) {
    struct Case {
        std::uint32_t rk;
        double expected;
    };
    // Bit 1 of an RK value marks a signed integer in the upper 30 bits; otherwise those bits are
    // the high half of a double. Bit 0 divides by 100. 0x4B2 shifted right by 2 is 300, and with
    // bit 0 also set it becomes 3. 0x40590001 is the double 100 divided by 100, and 0xFFFFFFFE
    // shifts to -1.
    const Case cases[] = {
        {0x00000003, 0},  {0x000004B2, 300}, {0x000004B3, 3},   {0x3FF00000, 1.0},
        {0xFFFFFFFE, -1}, {0x40590000, 100}, {0x40590001, 1.0}, {0x3FF00001, 0.01},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(decode_rk(c.rk), c.expected) << std::hex << c.rk;
}

TEST(XlsReader, FillsSheetsInSubstreamOrderAndSkipsMacroSheets) {
    StreamBuilder s;
    // An entry whose second argument is 1 is left out of the model, and the third argument sets
    // Visible. Substreams after the globals are matched to the entries in order. The macro sheet's
    // cells go nowhere, and the chart substream gives a sheet with no cells.
    s.bof(kGlobals)
        .bound_sheet("First")
        .bound_sheet("Macros", 1)
        .bound_sheet("Second", 0, 1)
        .bound_sheet("Chart", 2, 2)
        .eof();
    s.bof(kWorksheet).number(0, 0, 0, 1).eof();
    s.bof(kMacroSheet).number(0, 0, 0, 99).number(5, 5, 0, 99).eof();
    s.bof(kWorksheet).number(1, 1, 0, 2).eof();
    s.bof(kChart).add(0x1001, Body().u16(1)).eof();
    TXLSWorkbook book;
    ASSERT_EQ(read(book, s.bytes()), 1);
    IXLSWorkSheets& sheets = book.Worksheets();
    ASSERT_EQ(sheets.Count(), 3);
    EXPECT_EQ(sheets.Item(1)->Name(), u"First");
    EXPECT_EQ(sheets.Item(2)->Name(), u"Second");
    EXPECT_EQ(sheets.Item(2)->Visible(), 1);
    EXPECT_EQ(sheets.Item(3)->Name(), u"Chart");
    EXPECT_EQ(sheets.Item(3)->Visible(), 2);
    EXPECT_EQ(number(book, 1, 0, 0), 1);
    EXPECT_EQ(sheets.Item(1)->CellStore().CellCount(), 1U);
    EXPECT_EQ(number(book, 2, 1, 1), 2);
    EXPECT_EQ(sheets.Item(2)->CellStore().CellCount(), 1U);
    EXPECT_EQ(sheets.Item(3)->CellStore().CellCount(), 0U);
    // No record here picks a sheet, so the first model sheet is active.
    EXPECT_EQ(book.Worksheets().ActiveSheet(), sheets.Item(1));
}

TEST(XlsReader, InvalidSheetNamesKeepTheDefaultName) {
    const std::string name31(31, 'x'), name32(32, 'y');
    StreamBuilder s;
    // A 31-character name is kept. A name of 32 characters, a repeat of an earlier name, or one
    // with a slash each keep the default name, built from the 1-based position.
    s.bof(kGlobals)
        .bound_sheet(name31)
        .bound_sheet(name32)
        .bound_sheet(name31)
        .bound_sheet("a/b")
        .eof();
    TXLSWorkbook book;
    ASSERT_EQ(read(book, s.bytes()), 1);
    IXLSWorkSheets& sheets = book.Worksheets();
    ASSERT_EQ(sheets.Count(), 4);
    EXPECT_EQ(sheets.Item(1)->Name(), std::u16string(31, u'x'));
    EXPECT_EQ(sheets.Item(2)->Name(), u"Sheet2");
    EXPECT_EQ(sheets.Item(3)->Name(), u"Sheet3");
    EXPECT_EQ(sheets.Item(4)->Name(), u"Sheet4");
}

TEST(XlsReader, JoinsSharedStringsSplitOverContinueRecords) {
    // "abcdef" split after "abc": the CONTINUE switches to UTF-16. "ΩΩ" + "xy" switches back.
    // A string with formatting runs and extension data whose bytes spill into the next record.
    // An empty CONTINUE in the middle of a split string.
    TXLSBlobList group = group_of({
        Body().u32(9).u32(5).u16(6).u8(0).text("abc"),
        Body().u8(1).text16(u"def").u16(4).u8(1).text16(u"ΩΩ"),
        Body().u8(0).text("xy").u16(2).u8(0x0C).u16(2).u32(3).text("rt").zeros(6),
        Body().zeros(5).u16(4).u8(0).text("ne"),
        Bytes{},
        Body().u8(0).text("xt").u16(1).u8(0).text("z"),
    });
    EXPECT_EQ(texts(group),
              (std::vector<std::u16string>{u"abcdef", u"ΩΩxy", u"rt", u"next", u"z"}));
}

TEST(XlsReader, SharedStringCountsDoNotLimitOrAllocate) {
    // Counts of 0 (some writers) and of 4 billion (a damaged file) read the strings present.
    for (std::uint32_t count : {0U, 0xFFFFFFFFU}) {
        // Both counts are ignored: strings are read while bytes remain.
        TXLSBlobList group = group_of({Body().u32(count).u32(count).u16(1).u8(0).text("a")});
        EXPECT_EQ(texts(group), std::vector<std::u16string>{u"a"});
    }
    // A first chunk of only the counts: the strings start in the next one.
    TXLSBlobList split = group_of({Body().u32(1).u32(1), Body().u16(1).u8(0).text("b")});
    EXPECT_EQ(texts(split), std::vector<std::u16string>{u"b"});
}

TEST(XlsReader, SharedStringsCarryTheTableHashOfTheirText) {
    // ASCII, UTF-16, 8-bit text beyond ASCII and a string split over a CONTINUE record; a hash
    // that differed from the string table's would file the same text twice.
    TXLSBlobList group = group_of({
        Body()
            .u32(4)
            .u32(4)
            .u16(2)
            .u8(0)
            .text("ab")
            .u16(2)
            .u8(1)
            .text16(u"ΩΩ")
            .u16(2)
            .u8(0)
            .text("\x80x")
            .u16(4)
            .u8(0)
            .text("sp"),
        Body().u8(1).text16(u"lt"),
    });
    SharedStrings strings;
    strings.read(group, 1252);
    // The four strings are "ab", the UTF-16 pair, the code page 1252 text, and "sp" joined with
    // UTF-16 "lt" from the next chunk.
    ASSERT_EQ(strings.size(), 4u);
    for (std::size_t i = 0; i < strings.size(); ++i)
        EXPECT_EQ(strings.hash(i), TXLSStringTable::Hash(strings.text(i))) << i;
    // An index past the end hashes as the empty string.
    EXPECT_EQ(strings.hash(4), TXLSStringTable::Hash(u""));

    // The same texts through LABELSST (out of table order too) and LABEL share their entries.
    Bytes stream = one_sheet(
        [](StreamBuilder& s) {
            // 0x0042 is the code page record, as in the code page test below; with 1200, 8-bit SST
            // text is still read as code page 1252.
            s.add(0x0042, Body().u16(1200)).sst({"ab", "\x80x"});
        },
        [](StreamBuilder& s) {
            s.label_sst(0, 0, 0, 1).label_sst(1, 0, 0, 0).label(2, 0, 0, "ab");
            s.label(3, 0, 0, "\x80x");
        });
    TXLSWorkbook book;
    ASSERT_EQ(read(book, stream), 1);
    // Four cells use two table entries: the LABELSST cells point at the table indices, and the
    // LABEL text is matched through the shared hash.
    EXPECT_EQ(book.Strings().UniqueCount(), 2);
    EXPECT_EQ(book.Strings().TotalUses(), 4);
    EXPECT_EQ(text(book, 1, 1, 0), u"ab");
    EXPECT_EQ(text(book, 1, 3, 0), u"€x");
}

TEST(XlsReader, ReadsCellKindsThroughLabelSstAndFriends) {
    Bytes stream = one_sheet(
        [](StreamBuilder& s) {
            s.sst({"alpha", "=1+2", "'q"});
        },
        [](StreamBuilder& s) {
            // The arguments are row, column, XF, then the string index or value. Text starting
            // with = or ' stays text, and index 77 lies past the three strings and gives empty
            // text.
            s.label_sst(0, 0, 0, 0)
                .label_sst(0, 1, 0, 1)
                .label_sst(0, 2, 0, 2)
                .label_sst(0, 3, 0, 77)  // no such string
                .label(1, 0, 0, "plain")
                .boolerr(2, 0, 0, 1, false)
                .boolerr(2, 1, 0, 0, false)
                .boolerr(2, 2, 0, 0x07, true)  // #DIV/0!
                .add(0x0201, Body().u16(3).u16(0).u16(0))
                .add(0x00BE, Body().u16(4).u16(2).u16(0).u16(0).u16(0).u16(4))
                .add(0x00BD,
                     Body().u16(5).u16(1).u16(0).u32(0x000004B2).u16(0).u32(0x3FF00000).u16(2))
                .number(6, 0, 0, -2.5);
        });
    TXLSWorkbook book;
    ASSERT_EQ(read(book, stream), 1);
    EXPECT_EQ(text(book, 1, 0, 0), u"alpha");
    EXPECT_EQ(text(book, 1, 0, 1), u"=1+2");
    EXPECT_EQ(text(book, 1, 0, 2), u"'q");
    EXPECT_EQ(text(book, 1, 0, 3), u"");
    EXPECT_EQ(text(book, 1, 1, 0), u"plain");
    EXPECT_EQ(value(book, 1, 2, 0).boolean(), true);
    EXPECT_EQ(value(book, 1, 2, 1).boolean(), false);
    // An error value reads as null, but the cell still exists.
    EXPECT_TRUE(value(book, 1, 2, 2).is_null());
    EXPECT_NE(book.Worksheets().Item(1)->CellStore().FindCell(2, 2), nullptr);
    EXPECT_TRUE(value(book, 1, 3, 0).is_null());
    EXPECT_NE(book.Worksheets().Item(1)->CellStore().FindCell(4, 3), nullptr);
    EXPECT_EQ(number(book, 1, 5, 1), 300);
    EXPECT_EQ(number(book, 1, 5, 2), 1);
    EXPECT_EQ(number(book, 1, 6, 0), -2.5);
}

TEST(XlsReader, FormulaCellsKeepTheirStoredResults) {
    Bytes stream =
        one_sheet([](StreamBuilder&) {},
                  [](StreamBuilder& s) {
                      // The arguments are row, column, XF, stored result and option flags; flags 1
                      // and 2 ask for recalculation, yet the stored result is kept.
                      s.formula(0, 0, 0, number_result(42.5), 0)
                          .formula(0, 1, 0, number_result(7), 0x0001)  // always calculate
                          .formula(0, 2, 0, number_result(8), 0x0002)  // calculate on load
                          .formula(1, 0, 0, special_result(1, 1), 0)
                          .formula(1, 1, 0, special_result(2, 0x07), 0)  // error
                          .formula(1, 2, 0, special_result(3), 0)        // empty text
                          .formula(2, 0, 0, special_result(0), 0)
                          .string("=not a formula")
                          .string("stray")  // no formula waits for it
                          .formula(2, 1, 0, special_result(0), 0)
                          .number(2, 2, 0, 5)
                          .string("late");  // another record came between
                  });
    TXLSWorkbook book;
    ASSERT_EQ(read(book, stream), 1);
    EXPECT_EQ(number(book, 1, 0, 0), 42.5);
    EXPECT_EQ(number(book, 1, 0, 1), 7);
    EXPECT_EQ(number(book, 1, 0, 2), 8);
    EXPECT_EQ(value(book, 1, 1, 0).boolean(), true);
    EXPECT_TRUE(value(book, 1, 1, 1).is_null());
    EXPECT_TRUE(value(book, 1, 1, 2).is_null());
    EXPECT_EQ(text(book, 1, 2, 0), u"=not a formula");
    // The formula at row 2, column 1 still takes "late" although a NUMBER came between; "stray"
    // was dropped because the formula before it had already taken its text.
    EXPECT_EQ(text(book, 1, 2, 1), u"late");
    EXPECT_EQ(number(book, 1, 2, 2), 5);
}

TEST(XlsReader, CorrectsDateSerialsOfThe1904System) {
    auto make = [](bool date1904) {
        return one_sheet(
            [&](StreamBuilder& s) {
                // 0x0022 with 1 switches the book to the 1904 date system.
                if (date1904) s.add(0x0022, Body().u16(1));
                s.cell_xf(14);  // XF 1: a built-in date format
                s.cell_xf(2);   // XF 2: 0.00
            },
            [](StreamBuilder& s) {
                // Values whose XF has a date format move by 1462 days: 0 becomes 1462, RK 300
                // becomes 1762 and the formula result 100 becomes 1562. XF 2's 0.00 format leaves
                // 0 alone.
                s.number(0, 0, 1, 0)
                    .number(0, 1, 2, 0)
                    .rk(0, 2, 1, 0x000004B2)
                    .formula(0, 3, 1, number_result(100), 0)
                    .add(0x0208, Body().u16(1).u16(0).u16(1).u16(15).u32(0).u32(0x000100C0))
                    .number(1, 0, 0, 10);  // XF 0: the row's date format decides
            });
    };
    TXLSWorkbook book;
    ASSERT_EQ(read(book, make(true)), 1);
    EXPECT_TRUE(book.Date1904());
    EXPECT_EQ(value(book, 1, 0, 0).kind(), Variant::Kind::DateTime);
    EXPECT_EQ(number(book, 1, 0, 0), 1462);
    EXPECT_EQ(number(book, 1, 0, 1), 0);
    EXPECT_EQ(number(book, 1, 0, 2), 1762);
    EXPECT_EQ(number(book, 1, 0, 3), 1562);
    EXPECT_EQ(number(book, 1, 1, 0), 1472);
    // The next file without DATEMODE counts from 1900 again.
    ASSERT_EQ(read(book, make(false)), 1);
    EXPECT_FALSE(book.Date1904());
    EXPECT_EQ(number(book, 1, 0, 2), 300);
}

TEST(XlsReader, DecodesEightBitTextInTheWorkbookCodePage) {
    // BIFF8 with CODEPAGE 1200: 8-bit SST strings are code page 1252 (0x80 is the euro sign).
    Bytes biff8 =
        one_sheet([](StreamBuilder& s) { s.add(0x0042, Body().u16(1200)).sst({"\x80 5"}); },
                  [](StreamBuilder& s) { s.label_sst(0, 0, 0, 0); });
    TXLSWorkbook book;
    ASSERT_EQ(read(book, biff8), 1);
    EXPECT_EQ(text(book, 1, 0, 0), u"€ 5");

    // BIFF5 in code page 1251: sheet names, LABEL and STRING text are Cyrillic.
    StreamBuilder s(kBiff5);
    s.bof(kGlobals).add(0x0042, Body().u16(1251)).bound_sheet("\xCB\xE8\xF1\xF2").eof();
    s.bof(kWorksheet)
        .label(0, 0, 0, "\xE4\xE0")
        .formula(1, 0, 0, special_result(0), 0)
        .string("\xED\xE5\xF2")
        .eof();
    // The same book is reused, and sheet 1 now comes from the BIFF5 stream.
    ASSERT_EQ(read(book, s.bytes()), 1);
    EXPECT_EQ(book.Worksheets().Item(1)->Name(), u"Лист");
    EXPECT_EQ(text(book, 1, 0, 0), u"да");
    EXPECT_EQ(text(book, 1, 1, 0), u"нет");
}

TEST(XlsReader, EndsOnlyBetweenSubstreams) {
    struct Case {
        const char* what;
        Bytes stream;
        int expected;
    };
    const Bytes complete =
        one_sheet([](StreamBuilder&) {}, [](StreamBuilder& s) { s.number(0, 0, 0, 1); });
    Bytes padded = complete;
    padded.resize(complete.size() + 300, 0);
    // The final EOF is a bare 4-byte header, so dropping the last four bytes removes it.
    Bytes no_eof(complete.begin(), complete.end() - 4);
    // A worksheet substream first, a globals BOF with version 0x0400, and a FONT whose name count
    // of 5 exceeds the two bytes present each fail with -1.
    const Case cases[] = {
        {"complete", complete, 1},
        {"zero bytes after the last EOF", padded, 1},
        {"no final EOF", no_eof, 100},
        {"worksheet first", StreamBuilder().bof(kWorksheet).number(0, 0, 0, 1).eof().bytes(), -1},
        {"BIFF4 globals", StreamBuilder().bof(kGlobals, 0x0400).eof().bytes(), -1},
        {"FONT too short for its name",
         StreamBuilder()
             .bof(kGlobals)
             .add(0x0031, Body().zeros(14).u8(5).u8(0).text("Ar"))
             .eof()
             .bytes(),
         -1},
    };
    for (const auto& c : cases) {
        TXLSWorkbook book;
        EXPECT_EQ(read(book, c.stream), c.expected) << c.what;
    }
    // Every shorter stream fails cleanly, except one that ends right after the globals (or in
    // less than a record header after them).
    const std::size_t globals_end = complete.size() - (4 + 16) - (4 + 14) - 4;
    for (std::size_t n = 1; n < complete.size(); ++n) {
        TXLSWorkbook book;
        int result = read(book, Bytes(complete.begin(), complete.begin() + static_cast<long>(n)));
        // Only a cut from globals_end up to three bytes past it returns 1.
        EXPECT_EQ(result == 1, n >= globals_end && n < globals_end + 4) << n << ": " << result;
    }
}

TEST(XlsReader, ReadsFontsFormatsAndStyles) {
    Bytes stream = one_sheet(
        [](StreamBuilder& s) {
            for (int i = 0; i < 6; ++i) {
                Body font;
                // The fields are height, options 2 (italic), colour 10, weight 700, escapement 1,
                // underline, family, charset 204, then a five-character UTF-16 name. Heights run
                // from 200 to 300 in steps of 20.
                font.u16(static_cast<std::uint16_t>(200 + 20 * i))
                    .u16(0x0002)  // italic
                    .u16(10)
                    .u16(700)
                    .u16(1)
                    .u8(1)
                    .u8(2)
                    .u8(204)
                    .u8(0);
                s.add(0x0031, font.u8(5).u8(1).text16(u"Шрифт"));
            }
            s.add(0x041E, Body().u16(164).u16(8).u8(0).text("yy-mm-dd"));
            s.cell_xf(164);
            // XF 2: font 5 (stored at 4), borders, fill.
            s.add(0x00E0, Body()
                              .u16(5)
                              .u16(0)
                              .u16(0x0001)
                              .u8(0x3A)  // centred, wrapped, justified vertically
                              .u8(90)
                              .u8(0x12)
                              .u8(0xFC)
                              .u32(0x0A032101)  // left thin, top medium...
                              .u32(0x04000000 | (12 << 7) | 10)
                              .u16(0x20A0 >> 0));
            // A built-in style with id 0, then a user style named "Mine"; these are the only two
            // styles read.
            s.add(0x0293, Body().u16(0x8000).u8(0).u8(255));
            s.add(0x0293, Body().u16(1).u16(4).u8(0).text("Mine"));
        },
        [](StreamBuilder& s) { s.number(0, 0, 1, 45000); });
    TXLSWorkbook book;
    ASSERT_EQ(read(book, stream), 1);
    TXLSStyleXFs& styles = book.Styles();
    EXPECT_EQ(styles.Fonts().FixedCount(), 5);
    // KeyAt(4) holds the fifth FONT record, height 200 + 20 × 4 = 280, since index 4 is skipped
    // and font 5 is stored at 4.
    const TXLSStyleFont* font = styles.Fonts().KeyAt(4);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Name, u"Шрифт");
    EXPECT_EQ(font->Height, 280);
    EXPECT_TRUE(font->Italic && font->Bold && font->Superscript);
    EXPECT_EQ(font->Charset, 204);
    EXPECT_EQ(styles.NumFormats().FormatText(164), u"yy-mm-dd");
    EXPECT_EQ(value(book, 1, 0, 0).kind(), Variant::Kind::DateTime);
    const TXLSStyleXF* xf = styles.KeyAt(2);
    ASSERT_NE(xf, nullptr);
    EXPECT_EQ(xf->Font, 4);
    EXPECT_TRUE(xf->WrapText);
    EXPECT_EQ(xf->HorizontalAlignment, 2);
    EXPECT_EQ(xf->VerticalAlignment, 3);
    EXPECT_EQ(xf->Rotation, 90);
    EXPECT_EQ(xf->Indent, 2);
    EXPECT_TRUE(xf->ShrinkToFit);
    EXPECT_EQ(xf->UsedAttributes, 0x3F);
    const TXLSStyleBorder* border = styles.Borders().KeyAt(xf->Border);
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(border->Left.Style, 1);
    EXPECT_EQ(border->Top.Style, 1);
    EXPECT_EQ(border->Right.Style, 0);
    EXPECT_EQ(border->Bottom.Style, 2);
    EXPECT_EQ(border->Left.Color.Value, 0x03U);
    EXPECT_EQ(border->Top.Color.Value, 10U);
    EXPECT_EQ(border->Bottom.Color.Value, 12U);
    const TXLSStyleFill* fill = styles.Fills().KeyAt(xf->Fill);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->Pattern, 1);
    EXPECT_EQ(fill->Foreground.Value, 0x20U);
    EXPECT_EQ(fill->Background.Value, 0x41U);
    ASSERT_EQ(styles.Styles().Count(), 2);
    EXPECT_EQ(styles.Styles().Item(0).BuiltInId, 0);
    EXPECT_EQ(styles.Styles().Item(1).Name, u"Mine");
}

TEST(XlsReader, ReadsLayoutSelectionAndPrintSettings) {
    // Print titles (rows 1 to 2) and a print area on the second BOUNDSHEET entry, which is the
    // first sheet the model holds.
    auto name = [](std::uint8_t code, std::uint16_t r1, std::uint16_t r2, std::uint16_t c1,
                   std::uint16_t c2) {
        return Body()
            .u16(0x0020)
            .u8(0)
            .u8(1)
            .u16(11)
            .u16(0)
            .u16(2)  // second BOUNDSHEET entry
            .u32(0)
            .u8(0)
            .u8(code)
            .u8(0x3B)
            .u16(0)
            .u16(r1)
            .u16(r2)
            .u16(c1)
            .u16(c2);
    };
    StreamBuilder s;
    s.bof(kGlobals).bound_sheet("Macro", 1).bound_sheet("Data");
    // Code 7 covers rows 0 to 1 across columns 0 to 255 and reads back as $1:$2; code 6 is the
    // area rows 2 to 9, columns 1 to 3. Both point at entry 2, "Data", which is model sheet 1
    // because "Macro" is left out.
    s.add(0x0018, name(7, 0, 1, 0, 255)).add(0x0018, name(6, 2, 9, 1, 3));
    // Tab 1 counts BOUNDSHEET entries from 0, so it is "Data" as well.
    s.add(0x003D, Body().zeros(10).u16(1).u16(1).zeros(4));  // active and first tab: "Data"
    s.eof().bof(kWorksheet);
    // Row 4 has height 300 with bit 15 set, which leaves HeightSet false; options 25 give outline
    // level 5, and bit 5 hides the row.
    s.add(0x0208, Body().u16(4).u16(0).u16(3).u16(0x8000 | 300).u32(0).u32(0x00000025));
    // Columns 2 to 300, width 4000; options 0101 set hidden and outline level 1, and columns past
    // 255 are dropped.
    s.add(0x007D, Body().u16(2).u16(300).u16(4000).u16(0).u16(0x0101).u16(0));
    // A default height of 300 twips reads as 15 points.
    s.add(0x0225, Body().u16(0).u16(300));
    s.add(0x0055, Body().u16(8));
    s.number(0, 0, 0, 1).number(0, 1, 0, 2).number(1, 0, 0, 3);
    // One merged range, rows 0 to 1 by columns 0 to 1; its cells other than the top left lose
    // their values.
    s.add(0x00E5, Body().u16(1).u16(0).u16(1).u16(0).u16(1));
    // Pane 3, active cell at row 4, column 2, then one range of rows 4 to 6, columns 2 to 5.
    s.add(0x001D,
          Body().u8(3).u16(4).u16(2).u16(1).u16(2).u16(0).u16(0).u8(0).u8(0).u16(4).u16(6).u8(2).u8(
              5));
    // The header text is split at &L and &C into the left and centre parts.
    s.add(0x0014, Body().u16(11).u8(0).text("&Lleft&Cmid"));
    s.add(0x0029, Body().f64(1.25));
    s.eof();
    TXLSWorkbook book;
    ASSERT_EQ(read(book, s.bytes()), 1);
    IXLSWorksheet& sheet = *book.Worksheets().Item(1);
    EXPECT_EQ(book.Worksheets().ActiveSheet(), &sheet);
    const TXLSRowInfo* row = sheet.RowInfo().Find(4);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Height, 300);
    EXPECT_FALSE(row->HeightSet);
    EXPECT_TRUE(row->Hidden);
    EXPECT_EQ(row->OutlineLevel, 5);
    EXPECT_EQ(sheet.ColumnInfo().Get(255).Width, 4000);
    EXPECT_TRUE(sheet.ColumnInfo().Get(2).Hidden);
    EXPECT_EQ(sheet.ColumnInfo().Get(2).OutlineLevel, 1);
    EXPECT_EQ(sheet.ColumnInfo().Find(256), nullptr);  // spans stop at the last BIFF column
    EXPECT_EQ(sheet.DefaultRowHeight(), 15.0);
    EXPECT_EQ(sheet.DefaultColumnWidth(), 8.54);
    EXPECT_EQ(number(book, 1, 0, 0), 1);
    EXPECT_TRUE(value(book, 1, 0, 1).is_null());  // merged into A1
    EXPECT_TRUE(value(book, 1, 1, 0).is_null());
    EXPECT_EQ(sheet.Selection(), (CellRect{4, 2, 6, 5}));
    EXPECT_EQ(sheet.PageSetup().header_left, u"left");
    EXPECT_EQ(sheet.PageSetup().header_center, u"mid");
    EXPECT_EQ(sheet.PageSetup().bottom_margin, 1.25);
    EXPECT_EQ(sheet.PageSetup().print_title_rows, u"$1:$2");
    EXPECT_EQ(sheet.PageSetup().print_area, (CellRect{2, 1, 9, 3}));
}

TEST(XlsReader, HostileCountsAndPositionsStayWithinTheRecord) {
    Bytes stream = one_sheet(
        [](StreamBuilder& s) {
            // Only one entry follows the count of 65535, and only that one is read.
            s.add(0x0092, Body().u16(0xFFFF).u32(0x00332211));  // palette of 65535 entries
        },
        [](StreamBuilder& s) {
            // MULRK claiming a last column far away; two entries, an odd byte at the end.
            s.add(0x00BD, Body()
                              .u16(65535)
                              .u16(254)
                              .u16(0)
                              .u32(0x3FF00000)
                              .u16(0)
                              .u32(0x3FF00000)
                              .u16(9000)
                              .u8(1));
            // Row 7 starting at column 65534 lies past the last column and adds no cells.
            s.add(0x00BE, Body().u16(7).u16(0xFFFE).u16(0).u16(0).u16(0));
            // Both ends of the merged rows are 65535 and it would span 16 million cells, yet it
            // creates none.
            s.add(0x00E5, Body().u16(0xFFFF).u16(0).u16(0xFFFF).u16(0).u16(0xFF));  // 16 M cells
            s.add(0x001D, Body().u8(3).u16(0).u16(0).u16(0xFFFF).u16(1));
            s.number(65535, 255, 0, 9);
        });
    TXLSWorkbook book;
    ASSERT_EQ(read(book, stream), 1);
    EXPECT_EQ(book.GetPaletteColor(1), 0x332211);
    EXPECT_EQ(number(book, 1, 65535, 254), 1);
    EXPECT_EQ(number(book, 1, 65535, 255), 9);
    // Two cells exist: MULRK's entries at columns 254 and 255, the second replaced by the NUMBER
    // 9.
    EXPECT_EQ(book.Worksheets().Item(1)->CellStore().CellCount(), 2U);
}

// A record one byte shorter than the fields its handler reads is skipped whole: the workbook
// writes back the same bytes as one read without it.
TEST(XlsReader, SkipsRecordsShorterThanTheirFields) {
    struct Short {
        std::uint16_t id;
        std::size_t size;
        bool in_globals;
    };
    const Short cases[] = {
        {0x000F, 1, true},   {0x0012, 1, true},  {0x0013, 1, true},   {0x0022, 1, true},
        {0x003D, 15, true},  {0x0042, 1, true},  {0x0092, 1, true},   {0x0293, 3, true},
        {0x041E, 2, true},   {0x00FD, 9, false}, {0x0204, 7, false},  {0x00D6, 7, false},
        {0x0203, 13, false}, {0x027E, 9, false}, {0x00BD, 5, false},  {0x0201, 5, false},
        {0x00BE, 5, false},  {0x0205, 7, false}, {0x0006, 15, false}, {0x0208, 15, false},
        {0x007D, 9, false},  {0x00E5, 1, false}, {0x0055, 1, false},  {0x0099, 1, false},
        {0x0225, 3, false},  {0x001D, 8, false}, {0x0012, 1, false},  {0x0013, 1, false},
        {0x0867, 22, false}, {0x023E, 5, false}, {0x0041, 7, false},  {0x00A0, 3, false},
        {0x0081, 1, false},  {0x0026, 7, false}, {0x002A, 1, false},  {0x00A1, 11, false},
        {0x001B, 1, false},
    };
    // Reads the stream and writes it back as BIFF8, so any effect a short record had on the model
    // would change these bytes.
    auto written = [](const Bytes& stream) {
        TXLSWorkbook book;
        EXPECT_EQ(read(book, stream), 1);
        TXLSWriter writer(book, ffBIFF8);
        EXPECT_EQ(writer.WriteBiff(), 1);
        return writer.StreamBytes();
    };
    auto with = [](const Short* extra) {
        return one_sheet(
            [&](StreamBuilder& s) {
                // Filling with FF gives every field read from the record a value other than zero.
                if (extra && extra->in_globals) s.add(extra->id, filled(extra->size, 0xFF));
            },
            [&](StreamBuilder& s) {
                if (extra && !extra->in_globals) s.add(extra->id, filled(extra->size, 0xFF));
                s.number(0, 0, 0, 1);
            });
    };
    const Bytes plain = written(with(nullptr));
    for (const Short& c : cases) {
        SCOPED_TRACE(testing::Message() << "record 0x" << std::hex << c.id << " of " << std::dec
                                        << c.size << " bytes");
        EXPECT_TRUE(test_support::bytes_equal(written(with(&c)), plain));
    }
}

TEST(XlsReader, MergedAreasCannotCreateCellsWithoutBound) {
    // Forty records of 10 bytes each ask for a merged area of a million cells.
    Bytes stream = one_sheet([](StreamBuilder&) {},
                             [](StreamBuilder& s) {
                                 // Each record asks for rows 0 to 4095 across 256 columns, about a
                                 // million cells, so forty of them would reach some forty million
                                 // without a bound.
                                 for (int i = 0; i < 40; ++i)
                                     s.add(0x00E5, Body()
                                                       .u16(1)
                                                       .u16(0)
                                                       .u16(4095)
                                                       .u16(static_cast<std::uint16_t>(i))
                                                       .u16(static_cast<std::uint16_t>(i + 255)));
                                 s.add(0x00E5, Body().u16(1).u16(5000).u16(5001).u16(0).u16(1));
                             });
    TXLSWorkbook book;
    ASSERT_EQ(read(book, stream), 1);
    EXPECT_LE(book.Worksheets().Item(1)->CellStore().CellCount(), std::size_t{1} << 20);
}

TEST(XlsReader, OpensThroughTheWorkbookFromStreamsAndFiles) {
    WorkbookFormats formats;
    // Open finds the BIFF reader through this factory, registered only for the scope.
    formats.biff_reader = [] { return std::make_unique<TXLSBiffFileReader>(); };
    ScopedWorkbookFormats scope(std::move(formats));
    StreamBuilder biff5(kBiff5);
    biff5.bof(kGlobals).bound_sheet("Five").eof().bof(kWorksheet).number(0, 0, 0, 5).eof();
    const Bytes& bytes = biff5.bytes();
    TXLSWorkbook book;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(book.Open(in), 1);
    EXPECT_EQ(book.FileFormat(), ffBIFF5);
    EXPECT_EQ(book.SourceFormat(), ffBIFF5);
    EXPECT_EQ(number(book, 1, 0, 0), 5);

    test_support::TempDir dir;
    test_support::write_file(dir / "cut.xls", Bytes(bytes.begin(), bytes.end() - 4));
    // The cut file returns 100, and the model keeps what was read before the cut.
    EXPECT_EQ(book.Open(CodePage::utf8_to_utf16((dir / "cut.xls").string())), 100);
    EXPECT_EQ(book.Worksheets().Item(1)->Name(), u"Five");  // what was read before the end
}

TEST(XlsReader, KeepsABoundedNumberOfSheets) {
    StreamBuilder s;
    s.bof(kGlobals);
    // The last kept sheet is named S4095, so the model holds 4096 entries and drops the ten extra.
    for (int i = 0; i < TXLSReader::kMaxSheets + 10; ++i)
        s.bound_sheet("S" + std::to_string(i));
    s.eof();
    // The 20 worksheet substreams fill the first 20 kept sheets in order.
    for (int i = 0; i < 20; ++i)
        s.bof(kWorksheet).number(0, 0, 0, i).eof();
    TXLSWorkbook book;
    ASSERT_EQ(read(book, s.bytes()), 1);
    EXPECT_EQ(book.Worksheets().Count(), TXLSReader::kMaxSheets);
    EXPECT_EQ(book.Worksheets().Item(TXLSReader::kMaxSheets)->Name(), u"S4095");
    EXPECT_EQ(number(book, 20, 0, 0), 19);
}

TEST(XlsReader, OpensCompoundFilesAndKeepsTheMacroStorage) {
    Bytes stream = one_sheet([](StreamBuilder&) {}, [](StreamBuilder& s) { s.number(0, 0, 0, 5); });
    std::unique_ptr<CompoundStorage> root;
    CompoundFile::create_memory(root);
    std::unique_ptr<CompoundStream> out;
    root->create_stream(u"Workbook", out);
    std::size_t written = 0;
    out->write(stream, written);
    std::unique_ptr<CompoundStorage> vba;
    root->create_storage(u"_VBA_PROJECT_CUR", vba);
    vba->create_stream(u"PROJECT", out);
    out->write(Bytes{1, 2, 3}, written);
    root->commit();
    auto image = root->memory_image();

    TXLSWorkbook book;
    TXLSReader reader(book, u"");
    // The compound image is passed as plain bytes; the reader finds the Workbook stream in it and
    // reports BIFF8.
    ASSERT_EQ(reader.read_bytes(Bytes(image.begin(), image.end())), 1);
    EXPECT_EQ(reader.BiffFormat(), ffBIFF8);
    EXPECT_EQ(number(book, 1, 0, 0), 5);
    // The VBA storage is kept as a file item under its own name. No controls stream exists in the
    // image, so ControlsStream stays null.
    const TXLSFileItem* kept = TXLSKeptFileItem::of(book.VBAStorage());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Name(), u"_VBA_PROJECT_CUR");
    EXPECT_TRUE(book.HasMacros());
    EXPECT_EQ(book.ControlsStream(), nullptr);
}

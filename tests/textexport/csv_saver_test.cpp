/*
 * Checks the comma- and tab-separated savers: how values become fields, which fields get quoted,
 * the ANSI and UTF-16 encodings, rows handed over in blocks through a callback, and file saves
 * that leave the old file unchanged on failure. save runs SaveToStream into a string and expects 1
 * for success. table builds a zero-based rows-by-columns array, and RefusingBuffer is a stream
 * target on which every write fails. make_text_saver is checked for mapping format numbers to
 * these saver kinds.
 */
#include "textexport/csv_saver.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>

#include "platform/code_page.h"
#include "platform/file_access.h"
#include "platform/regional_settings.h"
#include "support/test_support.h"
#include "textexport/result_codes.h"

namespace {

// Returns the bytes written even on failure, after recording the failed expectation.
std::string save(TXLSCSVSaver& saver, const Variant& values) {
    std::ostringstream out;
    EXPECT_EQ(saver.SaveToStream(out, values), 1);
    return out.str();
}

// Fills the array row by row: with 2 columns, the third item lands at row 1, column 0.
Variant table(int rows, int cols, std::initializer_list<Variant> items) {
    VariantArray a(0, rows, 0, cols);
    int i = 0;
    for (const Variant& v : items) {
        a.at(i / cols, i % cols) = v;
        ++i;
    }
    return Variant(std::move(a));
}

// Accepts nothing: every write fails.
class RefusingBuffer : public std::streambuf {
protected:
    // Returning eof from overflow and 0 from xsputn makes every write set the stream's badbit.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

}  // namespace

TEST(CSVSaver, WritesRowsOfFieldsWithLineEnds) {
    TXLSCSVSaver saver;
    // Each row ends in CR LF; true becomes True, null becomes an empty field, and text with a
    // blank is quoted.
    EXPECT_EQ(
        save(saver, table(2, 2, {Variant(1.0), Variant(u"a b"), Variant(true), Variant::null()})),
        "1,\"a b\"\r\nTrue,\r\n");
}

TEST(CSVSaver, DoublesQuotesInsideQuotedText) {
    TXLSCSVSaver saver;
    EXPECT_EQ(save(saver, Variant(u"a\"b")), "\"a\"\"b\"\r\n");
}

struct QuoteCase {
    const char16_t* text;
    const char* comma_line;
    const char* tab_line;
};

class QuotingBySeparator : public ::testing::TestWithParam<QuoteCase> {};

// The CSV flavour quotes commas but not tabs, and the tab flavour the reverse; blanks, CR and LF
// are quoted by both, and empty text gives an empty field.
TEST_P(QuotingBySeparator, QuotesOnlyWhatTheFlavourNeeds) {
    TXLSCSVSaver comma;
    TXLSTSVSaver tab(false);
    EXPECT_EQ(save(comma, Variant(GetParam().text)), GetParam().comma_line);
    EXPECT_EQ(save(tab, Variant(GetParam().text)), GetParam().tab_line);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuotingBySeparator,
                         ::testing::Values(QuoteCase{u"a,b", "\"a,b\"\r\n", "a,b\r\n"},
                                           QuoteCase{u"a\tb", "a\tb\r\n", "\"a\tb\"\r\n"},
                                           QuoteCase{u"a b", "\"a b\"\r\n", "\"a b\"\r\n"},
                                           QuoteCase{u"a\nb", "\"a\nb\"\r\n", "\"a\nb\"\r\n"},
                                           QuoteCase{u"a\rb", "\"a\rb\"\r\n", "\"a\rb\"\r\n"},
                                           QuoteCase{u"", "\r\n", "\r\n"}));

TEST(CSVSaver, SeparatesTabFieldsWithTabs) {
    TXLSTSVSaver saver(false);
    EXPECT_EQ(save(saver, table(1, 3, {Variant(u"x"), Variant(), Variant(2.5)})), "x\t\t2.5\r\n");
}

TEST(CSVSaver, WritesNumbersWithTheRegionalDecimalSeparator) {
    RegionalSettings comma;
    comma.decimal_separator = ',';
    ScopedRegionalSettings scope(comma);
    TXLSCSVSaver csv;
    TXLSTSVSaver tsv(false);
    // A comma decimal clashes with the CSV separator, so the CSV field is quoted; 2.0 prints as 2
    // in both flavours.
    EXPECT_EQ(save(csv, table(1, 2, {Variant(1.5), Variant(2.0)})), "\"1,5\",2\r\n");
    EXPECT_EQ(save(tsv, table(1, 2, {Variant(1.5), Variant(2.0)})), "1,5\t2\r\n");
}

TEST(CSVSaver, WritesDatesInTheRegionalFormQuotedWhenTheyHaveATime) {
    TXLSCSVSaver saver;
    // Midnight prints the date alone; a time adds a blank, and that field is quoted.
    EXPECT_EQ(save(saver, table(1, 2, {Variant::date_time(45000), Variant::date_time(1.5)})),
              "2023/3/15,\"1899/12/31 12:00:00\"\r\n");
}

TEST(CSVSaver, UnicodeFlavourWritesUtf16WithByteOrderMark) {
    TXLSCSVSaver saver(true);
    std::string bytes = save(saver, Variant(u"x"));
    EXPECT_TRUE(test_support::bytes_equal(
        test_support::hex_bytes("FF FE 78 00 0D 00 0A 00"),
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
    TXLSTSVSaver tab(true);
    EXPECT_EQ(save(tab, table(1, 2, {Variant(u"中"), Variant(u"a")})),
              std::string("\xFF\xFE\x2D\x4E\x09\x00\x61\x00\x0D\x00\x0A\x00", 12));
}

TEST(CSVSaver, AnsiFlavourConvertsToTheAnsiCodePage) {
    TXLSCSVSaver saver;
    // 中 in GBK is D6 D0; a Hangul syllable has no GBK code and becomes "?".
    EXPECT_EQ(save(saver, table(1, 2, {Variant(u"中x"), Variant(u"한")})), "\xD6\xD0x,?\r\n");
    // The saver was made before this scope, so the code page is read at save time, not when the
    // saver is built.
    RegionalSettings western;
    western.ansi_code_page = 1252;
    ScopedRegionalSettings scope(western);
    EXPECT_EQ(save(saver, Variant(u"€é")), "\x80\xE9\r\n");
}

TEST(CSVSaver, ShapesOfTheValues) {
    TXLSCSVSaver ansi;
    TXLSCSVSaver unicode(true);
    // A one-dimensional array is written as a single row.
    VariantArray row(1, 2);
    row.at(0) = Variant(u"a");
    row.at(1) = Variant(std::int32_t{3});
    EXPECT_EQ(save(ansi, Variant(row)), "a,3\r\n");
    // An array with no rows writes nothing, or only the byte-order mark in the Unicode flavour.
    // Rows without columns still end their lines, and an empty Variant counts as one empty field.
    EXPECT_EQ(save(ansi, Variant(VariantArray(0, 0, 0, 3))), "");
    EXPECT_EQ(save(unicode, Variant(VariantArray(0, 0, 0, 3))), "\xFF\xFE");
    EXPECT_EQ(save(ansi, Variant(VariantArray(0, 2, 0, 0))), "\r\n\r\n");
    EXPECT_EQ(save(ansi, Variant()), "\r\n");
    // An element that is itself an array has no text.
    EXPECT_EQ(save(ansi, table(1, 2, {Variant(row), Variant(u"b")})), ",b\r\n");
}

TEST(CSVSaver, RowsHandedOverInBlocksReadAsOneText) {
    const Variant first = table(2, 2, {Variant(u"a"), Variant(1.5), Variant(u"中"), Variant()});
    const Variant second = table(1, 2, {Variant(u"x y"), Variant(true)});
    const auto blocks = [&](std::vector<const Variant*> list) {
        // Each call copies the next listed block into its argument and returns true, and returns
        // false when the list is used up. next is captured by value, so each callable keeps its
        // own position.
        return [list, next = std::size_t{0}](Variant& block) mutable {
            if (next == list.size()) return false;
            block = *list[next++];
            return true;
        };
    };
    for (const bool unicode : {false, true}) {
        TXLSCSVSaver saver(unicode);
        const std::string whole = save(saver, table(3, 2,
                                                    {Variant(u"a"), Variant(1.5), Variant(u"中"),
                                                     Variant(), Variant(u"x y"), Variant(true)}));
        std::ostringstream out;
        // Rows spread over several blocks must match the single-table output byte for byte.
        ASSERT_EQ(saver.SaveToStream(out, blocks({&first, &second})), 1);
        EXPECT_EQ(out.str(), whole) << unicode;  // one byte-order mark, at the start
        std::ostringstream none;
        // With no blocks at all, only the Unicode flavour writes anything: its byte-order mark.
        ASSERT_EQ(saver.SaveToStream(none, blocks({})), 1);
        EXPECT_EQ(none.str(), unicode ? "\xFF\xFE" : "");
    }
    RefusingBuffer refusing;
    std::ostream closed(&refusing);
    TXLSCSVSaver saver;
    // A failing stream is reported through the block path too.
    EXPECT_EQ(saver.SaveToStream(closed, blocks({&first})), textexport_codes::kWriteFailed);
}

TEST(CSVSaver, LargeBlocksComeOutWhole) {
    // Enough rows to be written in several pieces, with non-ASCII text in some of them.
    const int rows = 20000;
    // 20000 rows make a large block; every seventh row holds non-ASCII text.
    VariantArray a(0, rows, 0, 3);
    std::string expected;
    for (int r = 0; r < rows; ++r) {
        a.at(r, 0) = Variant(std::int32_t{r});
        a.at(r, 1) = Variant(r % 7 == 0 ? u"中" : u"ab");
        a.at(r, 2) = Variant(r * 0.5);
        // Row 7, for instance, expects 7, the GBK bytes of 中, then 3.5; for even rows the half is
        // whole and prints without a point.
        expected += std::to_string(r) + (r % 7 == 0 ? ",\xD6\xD0," : ",ab,") +
                    (r % 2 == 0 ? std::to_string(r / 2) : std::to_string(r / 2) + ".5") + "\r\n";
    }
    TXLSCSVSaver saver;
    EXPECT_EQ(save(saver, Variant(std::move(a))), expected);
}

TEST(CSVSaver, ReportsStreamsThatRefuseBytes) {
    RefusingBuffer buffer;
    std::ostream out(&buffer);
    TXLSCSVSaver saver;
    // Both flavours report -1 when the stream accepts no bytes.
    EXPECT_EQ(saver.SaveToStream(out, Variant(u"x")), -1);
    TXLSCSVSaver unicode(true);
    std::ostream out2(&buffer);
    EXPECT_EQ(unicode.SaveToStream(out2, Variant(u"x")), -1);
}

TEST(CSVSaver, SavesToAFileNamedInUtf16) {
    test_support::TempDir dir;
    const std::u16string name = CodePage::utf8_to_utf16((dir.path() / "表格.csv").string());
    TXLSCSVSaver saver;
    // The old file is longer than the new text, so a leftover tail would show if the file were not
    // replaced whole.
    test_support::write_file(dir / "表格.csv", std::string("old contents that are longer"));
    EXPECT_EQ(saver.SaveToFile(name, table(1, 2, {Variant(u"a"), Variant(1.0)})), 1);
    auto bytes = test_support::read_file(dir / "表格.csv");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "a,1\r\n");
    const std::u16string missing =
        CodePage::utf8_to_utf16((dir.path() / "no such folder" / "x.csv").string());
    // A folder that does not exist makes the save fail with -1.
    EXPECT_EQ(saver.SaveToFile(missing, Variant(u"a")), -1);
}

TEST(CSVSaver, AFailedSaveLeavesTheFileAsItWas) {
    test_support::TempDir dir;
    const std::u16string name = CodePage::utf8_to_utf16((dir / "out.csv").string());
    test_support::write_file(dir / "out.csv", std::string("old"));
    TXLSCSVSaver saver;
    // ScopedFileFault makes the named step fail for files called out.csv, and the save must fail
    // at each step in turn with the old contents intact. Each fault ends with its loop pass, so
    // the final save succeeds.
    for (FileOperation op : {FileOperation::create, FileOperation::write, FileOperation::replace}) {
        ScopedFileFault fault(op, "out.csv");
        EXPECT_EQ(saver.SaveToFile(name, Variant(u"new")), textexport_codes::kWriteFailed);
        EXPECT_EQ(test_support::read_file(dir / "out.csv"),
                  (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    }
    EXPECT_EQ(saver.SaveToFile(name, Variant(u"new")), textexport_codes::kOk);
    const auto bytes = test_support::read_file(dir / "out.csv");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new\r\n");
}

TEST(MakeTextSaver, MapsTheTextFormats) {
    struct Case {
        int format;
        bool made;
        char16_t separator;
        bool unicode;
    };
    for (Case c : {Case{5, true, u',', false}, Case{6, true, u'\t', false},
                   Case{7, true, u',', true}, Case{8, true, u'\t', true}, Case{4, false, 0, false},
                   Case{9, false, 0, false}, Case{0, false, 0, false}}) {
        // Formats 5 to 8 map to comma, tab, Unicode comma and Unicode tab; formats 0, 4 and 9 make
        // no saver.
        auto saver = make_text_saver(c.format);
        ASSERT_EQ(saver != nullptr, c.made) << c.format;
        if (!saver) continue;
        EXPECT_EQ(saver->separator(), c.separator) << c.format;
        EXPECT_EQ(saver->unicode(), c.unicode) << c.format;
    }
}

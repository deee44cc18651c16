// The conversion road on in-memory workbooks, each case a whole conversion checked on the bytes
// of the working table: layout inference (types, widths, names), one record per row, column k
// into field k, and the messages of each failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "converter_fixture.h"
#include "formula/calculator.h"
#include "platform/code_page.h"
#include "platform/disk_space.h"
#include "workbook/model_fakes.h"

using converter_test::ConversionTest;
using converter_test::left;
using converter_test::records;
using converter_test::right;
using converter_test::StoredField;
using converter_test::StoredTable;

namespace {

std::string gbk(std::u16string_view text) {
    return CodePage::from_utf16(text, 936);
}

const std::u16string kCreateFailed(converter_text::kCreateFailed);
const std::u16string kTransferFailed(converter_text::kTransferFailed);

}  // namespace

TEST_F(ConversionTest, DefaultBlockOnATenRowSheetGivesOneRecordPerSelectedRow) {
    for (int r = 1; r <= 10; ++r)
        put(r, 1, static_cast<double>(r));
    ASSERT_TRUE(convert(1, 1000, 1, 1));
    StoredTable t = table();
    // Rows 11 to 1000 are empty, and the empty text is no number.
    EXPECT_EQ(t.fields, (std::vector<StoredField>{{"F1", 'C', 20, 0}}));
    ASSERT_EQ(t.record_count, 1000u);
    EXPECT_TRUE(t.end_marker);
    std::vector<std::vector<std::string>> rows;
    for (int r = 1; r <= 1000; ++r)
        rows.push_back({left(r <= 10 ? std::to_string(r) : "", 20)});
    EXPECT_TRUE(test_support::bytes_equal(records(rows), t.records));
    EXPECT_TRUE(host.messages.empty());

    host.header = true;
    ASSERT_TRUE(convert(1, 1000, 1, 1));
    t = table();
    EXPECT_EQ(t.fields, (std::vector<StoredField>{{"1", 'C', 20, 0}}));
    EXPECT_EQ(t.record_count, 999u);
}

TEST_F(ConversionTest, ColumnTypesAndWidthsFollowTheDataTexts) {
    // A: numbers of any length; B: numbers with one empty cell; C: dates; D: texts whose byte
    // lengths run 5, 25, 26, 28 (two-byte characters count 2).
    const double numbers[] = {1.5, 20, 300, 0.0001};
    for (int i = 0; i < 4; ++i) {
        put(i + 1, 1, numbers[i]);
        if (i != 2) put(i + 1, 2, numbers[i]);
        put_formatted(i + 1, 3, 45000 + i, 14);
    }
    put(1, 4, u"abcde");
    put(2, 4, std::u16string(25, u'x'));
    put(3, 4, u"一二三四五六七八九十一二三");  // 13 characters, 26 bytes
    put(4, 4, std::u16string(28, u'y'));
    ASSERT_TRUE(convert(1, 4, 1, 4));
    StoredTable t = table();
    EXPECT_EQ(t.fields,
              (std::vector<StoredField>{
                  {"F1", 'N', 30, 2}, {"F2", 'C', 20, 0}, {"F3", 'C', 20, 0}, {"F4", 'C', 30, 0}}));
    EXPECT_TRUE(test_support::bytes_equal(
        records({{right("1.5", 30), left("1.5", 20), left("2023/3/15", 20), left("abcde", 30)},
                 {right("20", 30), left("20", 20), left("2023/3/16", 20),
                  left(std::string(25, 'x'), 30)},
                 {right("300", 30), left("", 20), left("2023/3/17", 20),
                  left(gbk(u"一二三四五六七八九十一二三"), 30)},
                 {right("0.0001", 30), left("0.0001", 20), left("2023/3/18", 20),
                  left(std::string(28, 'y'), 30)}}),
        t.records));
}

TEST_F(ConversionTest, BigBlocksGiveTheSameLayoutAndRecordsAsSmallOnes) {
    // 20,000 rows × 4 columns: the layout scan shares the lower rows with a worker thread.
    // A: numbers; B: texts; C: numbers but one text far down; D: texts whose widths depend on
    // the order they come in (21 then 22 characters keep the width 23, 24 makes it 26, and 26
    // keeps it), across both halves of the rows.
    const int rows = 20000;
    std::vector<std::vector<std::string>> expected;
    for (int r = 1; r <= rows; ++r) {
        put(r, 1, static_cast<double>(r));
        const std::string b = "row " + std::to_string(r);
        put(r, 2, CodePage::utf8_to_utf16(b));
        const std::string c = r == 15000 ? "n/a" : std::to_string(r % 7);
        if (r == 15000) {
            put(r, 3, u"n/a");
        } else {
            put(r, 3, static_cast<double>(r % 7));
        }
        const std::size_t d_length = r == 1       ? 21
                                     : r == 12000 ? 22
                                     : r == 15000 ? 24
                                     : r == 16000 ? 26
                                                  : 3;
        const std::string d(d_length, 'd');
        put(r, 4, CodePage::utf8_to_utf16(d));
        expected.push_back({right(std::to_string(r), 30), left(b, 20), left(c, 20), left(d, 26)});
    }
    ASSERT_TRUE(convert(1, rows, 1, 4));
    StoredTable t = table();
    EXPECT_EQ(t.fields,
              (std::vector<StoredField>{
                  {"F1", 'N', 30, 2}, {"F2", 'C', 20, 0}, {"F3", 'C', 20, 0}, {"F4", 'C', 26, 0}}));
    ASSERT_EQ(t.record_count, static_cast<std::size_t>(rows));
    EXPECT_TRUE(test_support::bytes_equal(records(expected), t.records));
}

TEST_F(ConversionTest, BlocksAcrossBandsOfTheStoreReadEveryCellInItsPlace) {
    // Columns 63..129 reach into three of the store's bands of 64 columns; row 2 has nothing in
    // the middle band but column 128, row 3 nothing but columns 63 and 128.
    struct Cell {
        int row;
        int col;
        Variant value;
        std::string text;
    };
    const std::vector<Cell> cells = {
        {1, 63, 1.0, "1"},   {2, 63, 2.0, "2"},   {3, 63, 3.0, "3"},    {1, 64, u"b", "b"},
        {1, 65, 4.5, "4.5"}, {2, 66, u"d", "d"},  {1, 128, 5.0, "5"},   {2, 128, 6.0, "6"},
        {3, 128, 7.0, "7"},  {2, 129, u"z", "z"}, {1, 130, u"out", ""}, {4, 63, u"out", ""}};
    for (const Cell& cell : cells)
        put(cell.row, cell.col, cell.value);
    ASSERT_TRUE(convert(1, 3, 63, 129));
    StoredTable t = table();
    std::vector<StoredField> fields;
    std::vector<std::vector<std::string>> expected(3);
    for (int c = 63; c <= 129; ++c) {
        const bool numeric = c == 63 || c == 128;
        fields.push_back(
            {"F" + std::to_string(c), numeric ? 'N' : 'C', numeric ? 30 : 20, numeric ? 2 : 0});
        for (int r = 1; r <= 3; ++r) {
            std::string text;
            for (const Cell& cell : cells)
                if (cell.row == r && cell.col == c) text = cell.text;
            expected[static_cast<std::size_t>(r - 1)].push_back(numeric ? right(text, 30)
                                                                        : left(text, 20));
        }
    }
    EXPECT_EQ(t.fields, fields);
    EXPECT_TRUE(test_support::bytes_equal(records(expected), t.records));
}

TEST_F(ConversionTest, TimeOnlyCellMovesOneDayByTheDateRule) {
    put_formatted(1, 1, 0.5, 20);
    put(1, 2, true);
    ASSERT_TRUE(convert(1, 1, 1, 2));
    StoredTable t = table();
    EXPECT_EQ(t.fields, (std::vector<StoredField>{{"F1", 'C', 20, 0}, {"F2", 'C', 20, 0}}));
    EXPECT_TRUE(test_support::bytes_equal(
        records({{left("1899/12/31 12:00:00", 20), left("True", 20)}}), t.records));
}

TEST_F(ConversionTest, HeaderRowAloneGivesNumericFieldsAndNoRecords) {
    put(2, 1, u"Name");
    put(2, 2, u"Amount");
    host.header = true;
    ASSERT_TRUE(convert(2, 2, 1, 2));
    StoredTable t = table();
    EXPECT_EQ(t.fields, (std::vector<StoredField>{{"NAME", 'N', 30, 2}, {"AMOUNT", 'N', 30, 2}}));
    EXPECT_EQ(t.record_count, 0u);
    EXPECT_TRUE(t.end_marker);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ConversionTest, HeaderNamesTakeTenCharactersOrTheColumnNumber) {
    // Columns 3 to 5 with names A, (empty), C: the empty header cell names its field F4.
    put(1, 3, u"a");
    put(1, 5, u"c long name");
    for (int c = 3; c <= 5; ++c)
        put(2, c, u"v" + std::u16string(1, static_cast<char16_t>(u'0' + c)));
    host.header = true;
    ASSERT_TRUE(convert(1, 2, 3, 5));
    StoredTable t = table();
    EXPECT_EQ(t.fields, (std::vector<StoredField>{
                            {"A", 'C', 20, 0}, {"F4", 'C', 20, 0}, {"C LONG NAM", 'C', 20, 0}}));
    EXPECT_TRUE(test_support::bytes_equal(
        records({{left("v3", 20), left("v4", 20), left("v5", 20)}}), t.records));
}

TEST_F(ConversionTest, HeadersAlikeInTheirFirstTenBytesGiveUniqueNames) {
    // Six characters are 12 bytes, cut to the first five; the second name makes room for "_2".
    // Names differing in case only are one name to the table creator.
    put(1, 1, u"应收账款期初");
    put(1, 2, u"应收账款期末");
    put(1, 3, u"Amount of sale");
    put(1, 4, u"amount of salary");
    for (int c = 1; c <= 4; ++c)
        put(2, c, std::u16string(1, static_cast<char16_t>(u'甲' + c)));
    host.header = true;
    ASSERT_TRUE(convert(1, 2, 1, 4));
    EXPECT_TRUE(host.messages.empty());
    StoredTable t = table();
    EXPECT_EQ(t.fields, (std::vector<StoredField>{{gbk(u"应收账款期"), 'C', 20, 0},
                                                  {gbk(u"应收账款_2"), 'C', 20, 0},
                                                  {"AMOUNT OF ", 'C', 20, 0},
                                                  {"AMOUNT O_2", 'C', 20, 0}}));
    EXPECT_EQ(converter.FFieldNames,
              (std::vector<std::string>{gbk(u"应收账款期"), gbk(u"应收账款_2"), "Amount of ",
                                        "amount o_2"}));
    std::vector<std::string> row;
    for (int c = 1; c <= 4; ++c)
        row.push_back(left(gbk(std::u16string(1, static_cast<char16_t>(u'甲' + c))), 20));
    EXPECT_TRUE(test_support::bytes_equal(records({row}), t.records));
}

TEST_F(ConversionTest, EmptyColumnRangeFailsToCreateAndToFill) {
    host.header = true;
    EXPECT_FALSE(convert(1, 3, 3, 2));
    EXPECT_EQ(host.texts(), (std::vector<std::u16string>{kCreateFailed, kTransferFailed}));
    EXPECT_FALSE(std::filesystem::exists(table_path()));
    EXPECT_EQ(converter.FFieldNames, (std::vector<std::string>{}));
}

TEST_F(ConversionTest, ColumnTooLongForACharacterFieldIsRefusedAndNothingIsWritten) {
    // A text of n bytes asks for a field of n + 2; a record holds 65,534 bytes of fields.
    struct Case {
        std::size_t bytes;
        bool refused;
    };
    for (const Case c :
         {Case{65532, false}, Case{65533, true}, Case{65534, true}, Case{70000, true}}) {
        SCOPED_TRACE(c.bytes);
        put(2, 3, std::u16string(c.bytes, u'x'));
        host.messages.clear();
        const auto csv = dir / std::string(kWorkingCsvName);
        std::filesystem::remove(csv);
        if (!c.refused) {
            ASSERT_TRUE(convert(1, 2, 3, 3));
            EXPECT_EQ(table().fields,
                      (std::vector<StoredField>{{"F3", 'C', static_cast<int>(c.bytes + 2), 0}}));
            continue;
        }
        EXPECT_FALSE(convert(1, 2, 2, 4));
        EXPECT_EQ(host.texts(),
                  (std::vector<std::u16string>{u"列 C（第 3 列）中的文字长达 " +
                                               CodePage::utf8_to_utf16(std::to_string(c.bytes)) +
                                               std::u16string(converter_text::kColumnTooWide)}));
        EXPECT_FALSE(std::filesystem::exists(table_path()));
        EXPECT_FALSE(std::filesystem::exists(csv));
        EXPECT_TRUE(converter.FFieldNames.empty());
    }
}

// The filled table's size is known exactly before a record is written: a table one byte larger
// than the free space of its folder, or than the cap a caller sets, is refused and nothing is
// written; one that takes all of the room is written.
TEST_F(ConversionTest, TableLargerThanTheRoomOfItsFolderIsRefusedBeforeItIsWritten) {
    for (int r = 1; r <= 3; ++r) {
        put(r, 1, u"text " + std::u16string(static_cast<std::size_t>(r) * 10, u'x'));
        put(r, 2, static_cast<double>(r));
    }
    ASSERT_TRUE(convert(1, 3, 1, 2));
    const std::uint64_t size = std::filesystem::file_size(table_path());
    // The header and 2 descriptors of 32 bytes, the terminator; 3 records of the deletion flag, C
    // 37 (35 bytes of the longest text and 2) and N 30; the end mark.
    EXPECT_EQ(size, 32u * 3 + 1 + 3 * (1 + 37 + 30) + 1);
    const std::u16string refused(converter_text::kTableTooLarge);
    struct Case {
        std::optional<std::uint64_t> free;
        std::optional<std::uint64_t> cap;
        bool written;
    };
    for (const Case& c : {Case{size, std::nullopt, true}, Case{size - 1, std::nullopt, false},
                          Case{std::nullopt, size, true}, Case{size * 2, size - 1, false}}) {
        std::optional<ScopedFreeSpace> free;
        if (c.free) free.emplace(*c.free);
        converter.set_table_size_cap(c.cap ? std::optional(OutputRoom{*c.cap, "the cap"})
                                           : std::nullopt);
        host.messages.clear();
        EXPECT_EQ(convert(1, 3, 1, 2), c.written);
        EXPECT_EQ(std::filesystem::exists(table_path()), c.written);
        EXPECT_EQ(host.texts(),
                  c.written ? std::vector<std::u16string>{} : std::vector<std::u16string>{refused});
    }
}

// The CSV working file is bounded by the free space of its folder too: the used range's rows
// alone may ask for more than the disk holds while the block's table fits. The conversion goes
// on without it; the file keeps what it held.
TEST_F(ConversionTest, CsvWorkingFileThatCannotFitIsNotWritten) {
    put(1, 1, u"a");
    put(3000, 10, u"far");  // 3,000 rows of 10 fields: at least 33,000 bytes of text
    const auto csv = dir / std::string(kWorkingCsvName);
    test_support::write_file(csv, std::string("old"));
    const ScopedFreeSpace free(20000);
    ASSERT_TRUE(convert(1, 1, 1, 1));
    EXPECT_EQ(converter.csv_result(), -1);
    const auto old = test_support::read_file(csv);
    EXPECT_EQ(std::string(old.begin(), old.end()), "old");
    EXPECT_EQ(table().fields, (std::vector<StoredField>{{"F1", 'C', 20, 0}}));
}

TEST_F(ConversionTest, FieldListsAndSpecificationLinesDescribeTheColumns) {
    put(1, 1, u"Name");
    put(1, 2, u"Qty");
    put(2, 1, u"apple");
    put(2, 2, 3.0);
    host.header = true;
    ASSERT_TRUE(convert(1, 2, 1, 2));
    EXPECT_EQ(converter.FFieldNames, (std::vector<std::string>{"Name", "Qty"}));
    EXPECT_EQ(converter.FFieldTypes, (std::vector<std::string>{"C;", "N;"}));
    EXPECT_EQ(converter.FFieldSizes, (std::vector<std::string>{"20;0", "30;2"}));
    EXPECT_EQ(converter.newdbf.CreateFields(),
              (std::vector<std::string>{"Name;C;20;0", "Qty;N;30;2"}));
}

TEST_F(ConversionTest, SheetOnDisplayThatIsNotInTheWorkbookStopsTheConversion) {
    put(1, 1, u"x");
    host.caption = u"Other";
    EXPECT_FALSE(convert(1, 1, 1, 1));
    EXPECT_EQ(host.texts(), (std::vector<std::u16string>{u"找不到工作表: Other"}));
    EXPECT_FALSE(std::filesystem::exists(table_path()));
}

TEST_F(ConversionTest, PositionsOutsideTheSheetEscapeTheLayoutAndFailTheTransfer) {
    put(1, 1, u"x");
    EXPECT_THROW(convert(0, 1, 1, 1), RangeIndexError);
    EXPECT_THROW(convert(1, 1, 1, 16385), RangeIndexError);
    EXPECT_FALSE(converter.TransferRecords(u"Data", 1048576, 1048577, 1, 1));
    EXPECT_EQ(host.texts(), (std::vector<std::u16string>{kTransferFailed}));
}

TEST_F(ConversionTest, WritesTheCsvWorkingFileAndKeepsItWhenRemovingTheOthers) {
    put(1, 1, u"a b");
    put(2, 2, 1.5);
    ASSERT_TRUE(convert(1, 2, 1, 2));
    const auto csv = dir / std::string(kWorkingCsvName);
    EXPECT_EQ(test_support::read_file(csv),
              (std::vector<std::uint8_t>{'"', 'a', ' ', 'b', '"', ',', '\r', '\n', ',', '1', '.',
                                         '5', '\r', '\n'}));
    EXPECT_EQ(converter.csv_result(), 1);
    test_support::write_file(dir / std::string(kWorkingCopyName), std::string("copy"));
    converter.RemoveWorkingFiles();
    EXPECT_FALSE(std::filesystem::exists(table_path()));
    EXPECT_FALSE(std::filesystem::exists(dir / std::string(kWorkingCopyName)));
    EXPECT_TRUE(std::filesystem::exists(csv));

    // Without a CSV working file nothing is written there.
    std::filesystem::remove(csv);
    converter.set_csv_working_file(std::nullopt);
    ASSERT_TRUE(convert(1, 2, 1, 2));
    EXPECT_FALSE(std::filesystem::exists(csv));
    EXPECT_EQ(converter.csv_result(), 0);
}

TEST_F(ConversionTest, SavesACopyOfTheFilledTableOrSaysWhyNot) {
    put(1, 1, u"kept");
    ASSERT_TRUE(convert(1, 1, 1, 1));
    const auto copy = dir / "copy.dbf";
    EXPECT_TRUE(converter.SaveTable(copy.string()));
    EXPECT_EQ(host.texts(),
              (std::vector<std::u16string>{std::u16string(converter_text::kSaveDone)}));
    const StoredTable original = table();
    const StoredTable copied = converter_test::read_table(copy);
    EXPECT_EQ(copied.fields, original.fields);
    EXPECT_TRUE(test_support::bytes_equal(original.records, copied.records));

    host.messages.clear();
    converter.dbf_app.Close();
    EXPECT_FALSE(converter.SaveTable((dir / "closed.dbf").string()));
    ASSERT_TRUE(convert(1, 1, 1, 1));
    EXPECT_FALSE(converter.SaveTable((dir / "missing" / "t.dbf").string()));
    EXPECT_EQ(host.texts(),
              (std::vector<std::u16string>{std::u16string(converter_text::kSaveFailed),
                                           std::u16string(converter_text::kSaveFailed)}));
}

TEST_F(ConversionTest, ConvertingAgainReplacesTheWorkingTable) {
    put(1, 1, u"first");
    ASSERT_TRUE(convert(1, 1, 1, 1));
    put(1, 1, 7.0);
    // The first conversion's datasets still hold the table; the second closes and replaces it.
    ASSERT_TRUE(convert(1, 1, 1, 1));
    StoredTable t = table();
    EXPECT_EQ(t.fields, (std::vector<StoredField>{{"F1", 'N', 30, 2}}));
    EXPECT_TRUE(test_support::bytes_equal(records({{right("7", 30)}}), t.records));
}

TEST_F(ConversionTest, FormulaCellsGiveTheirResults) {
    // Formulas are evaluated when their block is read.
    model_fakes::WithFakeCalculator calculator;
    put(1, 1, 5.0);
    put(2, 1, u"=A1");
    put(3, 1, u"=FAIL");  // cannot be evaluated: no text
    put(1, 2, u"=A1");
    ASSERT_TRUE(convert(1, 3, 1, 2));
    StoredTable t = table();
    EXPECT_EQ(t.fields, (std::vector<StoredField>{{"F1", 'C', 20, 0}, {"F2", 'C', 20, 0}}));
    EXPECT_TRUE(test_support::bytes_equal(records({{left("5", 20), left("5", 20)},
                                                   {left("5", 20), left("", 20)},
                                                   {left("", 20), left("", 20)}}),
                                          t.records));
    EXPECT_GT(calculator.evaluations, 0);
}

TEST_F(ConversionTest, BigBlocksOfFormulasConvertTheirResults) {
    // 20,000 rows of formulas without kept results: evaluated once, in row order, before the
    // layout scan shares the block's later columns with a worker thread.
    ScopedWorkbookFormats engine(
        WorkbookFormats{{}, {}, {}, [](TXLSWorkbook& b) { return make_calculator(b); }});
    const int rows = 20000;
    std::vector<std::vector<std::string>> expected;
    for (int r = 1; r <= rows; ++r) {
        const std::u16string n = CodePage::utf8_to_utf16(std::to_string(r));
        put(r, 1, static_cast<double>(r));
        put(r, 2, u"=A" + n + u"*2");
        put(r, 3, u"=B" + n + u"+A" + n);
        put(r, 4, u"=IF(C" + n + u">300;\"big\";\"small\")");
        expected.push_back({right(std::to_string(r), 30), right(std::to_string(2 * r), 30),
                            right(std::to_string(3 * r), 30), left(r > 100 ? "big" : "small", 20)});
    }
    ASSERT_TRUE(convert(1, rows, 1, 4));
    StoredTable t = table();
    EXPECT_EQ(t.fields,
              (std::vector<StoredField>{
                  {"F1", 'N', 30, 2}, {"F2", 'N', 30, 2}, {"F3", 'N', 30, 2}, {"F4", 'C', 20, 0}}));
    ASSERT_EQ(t.record_count, static_cast<std::size_t>(rows));
    EXPECT_TRUE(test_support::bytes_equal(records(expected), t.records));
}

TEST_F(ConversionTest, TransferAloneGivesTheSameTableAndSharesItAfterwards) {
    put(1, 1, u"Name");
    put(1, 2, u"Qty");
    for (int r = 2; r <= 300; ++r) {
        put(r, 1, u"row " + CodePage::utf8_to_utf16(std::to_string(r)));
        put(r, 2, static_cast<double>(r) / 4);
    }
    host.header = true;
    ASSERT_TRUE(convert(1, 300, 1, 2));
    const StoredTable shared = table();

    converter.set_exclusive_transfer(true);
    ASSERT_TRUE(convert(1, 300, 1, 2));
    EXPECT_TRUE(converter.dbf_app.Active());
    EXPECT_FALSE(converter.dbf_app.Exclusive());
    EXPECT_FALSE(converter.dbf_app.Scratch());
    EXPECT_EQ(converter.dbf_app.RecordCount(), 299);
    const StoredTable alone = table();
    EXPECT_EQ(alone.fields, shared.fields);
    EXPECT_EQ(alone.record_count, 299u);
    EXPECT_TRUE(alone.end_marker);
    EXPECT_TRUE(test_support::bytes_equal(shared.records, alone.records));
}

TEST_F(ConversionTest, LayoutScanOfAHugeBlockVisitsOnlyTheCellsThatExist) {
    // 1,048,576 rows × 2,000 columns with four cells: reading every position would take minutes
    // (the converter tests have a time limit), the cells that exist a moment. Missing cells
    // read as the empty text, which makes every column a character field.
    const std::string corner(25, 'z');
    put(1, 1, 1.0);
    put(1, 2000, 2.0);
    put(1048576, 1, 3.0);
    put(1048576, 2000, CodePage::utf8_to_utf16(corner));
    converter.set_csv_working_file(std::nullopt);
    converter.prepare_working_table();
    ASSERT_TRUE(converter.BuildTableLayout(u"Data", 1, 1048576, 1, 2000));
    ASSERT_EQ(converter.FFieldSizes.size(), 2000U);
    EXPECT_EQ(std::count(converter.FFieldTypes.begin(), converter.FFieldTypes.end(), "C;"), 2000);
    EXPECT_EQ(std::count(converter.FFieldSizes.begin(), converter.FFieldSizes.end(), "20;0"), 1999);
    EXPECT_EQ(converter.FFieldSizes.back(), "27;0");
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ConversionTest, RowsOfLongTextsKeepTheirOrderAcrossTheTransfersChunks) {
    // 30,000-byte texts: the transfer hands its formatted rows over a few dozen at a time. The
    // first text (30,001 bytes) sets the width, which the longer ones of later rows fit.
    const int rows = 80;
    std::vector<std::vector<std::string>> expected;
    for (int r = 1; r <= rows; ++r) {
        const std::string text =
            std::to_string(r) + std::string(30000, static_cast<char>('a' + r % 26));
        put(r, 1, CodePage::utf8_to_utf16(text));
        put(r, 2, static_cast<double>(r));
        expected.push_back({left(text, 30003), right(std::to_string(r), 30)});
    }
    ASSERT_TRUE(convert(1, rows, 1, 2));
    StoredTable t = table();
    EXPECT_EQ(t.fields, (std::vector<StoredField>{{"F1", 'C', 30003, 0}, {"F2", 'N', 30, 2}}));
    EXPECT_TRUE(test_support::bytes_equal(records(expected), t.records));
}

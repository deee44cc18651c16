// The cell table of the BIFF writer: RK encoding, runs of numbers and blanks, ROW, DBCELL and
// INDEX, merged areas, the 1904 correction, the BIFF limits, and the framing of formula cells.
#include <gtest/gtest.h>

#include <cmath>

#include "biff/formula_encoder.h"
#include "support/test_support.h"
#include "workbook/calculator.h"
#include "workbook/cell_formats.h"
#include "workbook/string_table.h"
#include "workbook/workbook_formats.h"
#include "written_stream.h"

using namespace written;
using test_support::bytes_equal;
using test_support::hex_bytes;

namespace {

// One row of the RK table: the input number, whether encode_rk is expected to accept it, and the
// 32-bit RK value it should produce when it does.
struct RkCase {
    double value;
    bool encoded;
    std::uint32_t rk;
};

// The cell records of a sheet substream, in order.
std::vector<Record> cell_records(const std::vector<Record>& sheet) {
    std::vector<Record> out;
    for (const Record& r : sheet)
        if (is_cell_record(r.id)) out.push_back(r);
    return out;
}

// A workbook with one worksheet added; `sheet` is bound during construction, after `book`, because
// members are initialised in declaration order, so `book` must stay declared first.
struct Model {
    TXLSWorkbook book;
    IXLSWorksheet& sheet = *book.Worksheets().Add();
};

}  // namespace

// RK values trace as follows: a whole number n becomes n<<2|2, so 1.0 gives 6; a number with at
// most two decimals becomes (n*100)<<2|3, so 1.5 gives 150<<2|3 = 603 = 0x25B; otherwise it is the
// upper 32 bits of the double with the two low bits clear, with bit 0 set when that double is the
// value times 100.
TEST(WriterRk, EncodesTheFourFormsAndRefusesTheRest) {
    const RkCase cases[] = {
        {1.0, true, 0x00000006},
        {-1.0, true, 0xFFFFFFFE},
        {0.0, true, 0x00000002},
        {1.5, true, 0x0000025B},          // 150 hundredths
        {0.1, true, 0x0000002B},          // 10 hundredths
        {-0.01, true, 0xFFFFFFFF},        // -1 hundredth
        {536870911.0, true, 0x7FFFFFFE},  // 2^29 - 1 as a whole number
        {536870912.0, true, 0x41C00000},  // 2^29: the double's high bits
        {0.5, true, 0x000000CB},          // 50 hundredths before the double form
        {0.125, true, 0x3FC00000},        // the double's high bits
        {0.015, true, 0x3FF80001},        // the high bits of 1.5, to be divided by 100
        // × 100 gives a short double, but that divided by 100 is another number: kept whole.
        {0.00016845703125000001, false, 0},
        {1.0 / 3, false, 0},
        {2147483648.0, false, 0},  // 2^31
        {-2147483648.0, false, 0},
        {1234567.891, false, 0},
        {std::nan(""), false, 0},
        {INFINITY, false, 0},
    };
    // The RK value is compared only when both the actual and the expected result accept the
    // number, so a wrong refusal is reported once, by the first check.
    for (const RkCase& c : cases) {
        std::uint32_t rk = 0;
        const bool encoded = encode_rk(c.value, rk);
        EXPECT_EQ(encoded, c.encoded) << c.value;
        if (encoded && c.encoded) {
            EXPECT_EQ(rk, c.rk) << c.value;
        }
    }
}

TEST(WriterRk, EveryEncodedNumberDecodesToItself) {
    auto decode = [](std::uint32_t rk) {
        // Bit 1 marks a 30-bit signed integer, recovered by an arithmetic shift right by 2;
        // otherwise the RK is the top 32 bits of a double with its two flag bits cleared.
        double v = (rk & 2) ? static_cast<double>(static_cast<std::int32_t>(rk) >> 2)
                            : std::bit_cast<double>(static_cast<std::uint64_t>(rk & ~3U) << 32);
        // Bit 0 marks a value that was stored times 100, so it is divided back.
        return (rk & 1) ? v / 100 : v;
    };
    // Exact equality is required: any encoding that loses low bits of the double, such as a
    // hundredths form whose division does not give the same number back, must be refused by
    // encode_rk instead.
    for (double v : {12.34, -99.99, 0.75, 1e-5, 123456.78, 0.03, 5368709.11, 0.0375, -0.00125,
                     0.00019775390624999999, 1.25e-300}) {
        std::uint32_t rk = 0;
        // Numbers that encode_rk refuses are skipped; this test only checks that the accepted ones
        // are lossless.
        if (encode_rk(v, rk)) {
            EXPECT_EQ(decode(rk), v) << v;
        }
    }
}

TEST(WriterCells, OneNumberSheet) {
    Model m;
    put(m.sheet, 0, 0, 1.0);
    auto streams = write_workbook(m.book);
    ASSERT_EQ(streams.size(), 2u);
    const std::vector<Record>& sheet = streams[1];

    // DIMENSIONS holds the first row, the last row plus one, the first column and the last column
    // plus one: rows 0 to 1 and columns 0 to 1 for the single cell A1.
    const Record dimensions = with_id(sheet, biff_record::kDimensions).at(0);
    EXPECT_TRUE(bytes_equal(hex_bytes("00000000 01000000 0000 0100 0000"), dimensions.body));
    const Record row = with_id(sheet, biff_record::kRow).at(0);
    // ROW: row 0, first column 0, last column plus one 1, height 0x00FF, then the fixed bytes, the
    // flag word and XF 15.
    EXPECT_TRUE(bytes_equal(hex_bytes("0000 0000 0100 FF00 0000 0000 0001 0F00"), row.body));
    const Record rk = with_id(sheet, biff_record::kRk).at(0);
    // RK: row 0, column 0, XF 15 and the RK value 6, the whole number 1 written as 1<<2|2.
    EXPECT_TRUE(bytes_equal(hex_bytes("0000 0000 0F00 06000000"), rk.body));
    const Record dbcell = with_id(sheet, biff_record::kDbCell).at(0);
    EXPECT_TRUE(bytes_equal(hex_bytes("22000000 0000"), dbcell.body));  // 20 + 14, then 0
    // A ROW record is 4 header bytes plus 16 body bytes, so the first cell follows 20 bytes after
    // it; the 14-byte RK then puts the DBCELL 34 bytes after the ROW.
    EXPECT_EQ(rk.offset, row.offset + 20);
    EXPECT_EQ(dbcell.offset, row.offset + 34);

    const Record index = with_id(sheet, biff_record::kIndex).at(0);
    ASSERT_EQ(index.body.size(), 20u);
    // INDEX gives the first used row at offset 4 and the last used row plus one at offset 8, then
    // one stream position per DBCELL from offset 16 on.
    EXPECT_EQ(index.u32(4), 0u);
    EXPECT_EQ(index.u32(8), 1u);
    EXPECT_EQ(index.u32(16), dbcell.offset);  // the DBCELL's stream position

    // The head, settings and cells come in this order.
    const std::vector<std::uint16_t> expected = {
        biff_record::kBof,          biff_record::kIndex,
        biff_record::kCalcMode,     biff_record::kCalcCount,
        biff_record::kRefMode,      biff_record::kIteration,
        biff_record::kDelta,        biff_record::kSaveRecalc,
        biff_record::kDefColWidth,  biff_record::kDefaultRowHeight,
        biff_record::kPrintHeaders, biff_record::kPrintGridlines,
        biff_record::kGridSet,      biff_record::kGuts,
        biff_record::kWsBool,       biff_record::kSetup,
        biff_record::kDimensions,   biff_record::kRow,
        biff_record::kRk,           biff_record::kDbCell,
        biff_record::kBottomMargin, biff_record::kTopMargin,
        biff_record::kRightMargin,  biff_record::kLeftMargin,
        biff_record::kVCenter,      biff_record::kHCenter,
        biff_record::kFooter,       biff_record::kHeader,
        biff_record::kWindow2,      biff_record::kSelection,
        biff_record::kEof};
    // The whole sheet substream is compared, so adding, removing or reordering any sheet record
    // changes this list.
    EXPECT_EQ(ids_of(sheet), expected);
}

// All cells go in row 1: adjacent RK-encodable numbers form one MULRK and adjacent blanks one
// MULBLANK, while a lone number stays RK and a lone blank with XF 0 is not written at all.
TEST(WriterCells, RunsOfNumbersAndBlanks) {
    struct RunCase {
        const char* name;
        std::vector<std::pair<int, Variant>> cells;  // column, value (empty: blank with XF 0)
        std::vector<std::uint16_t> records;
    };
    const Variant blank;
    const std::vector<RunCase> cases = {
        {"B2:D2 numbers", {{1, 1.0}, {2, 2.0}, {3, 3.5}}, {biff_record::kMulRk}},
        {"a gap", {{1, 1.0}, {3, 3.0}}, {biff_record::kRk, biff_record::kRk}},
        {"lone default blank", {{1, blank}}, {}},
        {"two default blanks", {{1, blank}, {2, blank}}, {biff_record::kMulBlank}},
        {"number between blanks",
         {{1, blank}, {2, blank}, {3, 7.0}, {4, blank}},
         {biff_record::kMulBlank, biff_record::kRk}},
        {"NUMBER ends the run",
         {{1, 1.0}, {2, 1.0 / 3}, {3, 2.0}},
         {biff_record::kRk, biff_record::kNumber, biff_record::kRk}},
        {"text ends the run",
         {{1, 1.0}, {2, 2.0}, {3, u"x"}, {4, 4.0}},
         {biff_record::kMulRk, biff_record::kLabelSst, biff_record::kRk}},
    };
    for (const RunCase& c : cases) {
        Model m;
        for (const auto& [col, value] : c.cells) {
            // An empty Variant stands for a blank: only the cell's XF is set, to 0.
            if (value.is_empty())
                m.sheet.SetCellXF(1, col, 0);
            else
                put(m.sheet, 1, col, value);
        }
        const auto cells = cell_records(write_workbook(m.book)[1]);
        EXPECT_EQ(ids_of(cells), c.records) << c.name;
    }

    Model m;
    for (int col = 1; col <= 3; ++col)
        put(m.sheet, 1, col, static_cast<double>(col));
    const Record mulrk = cell_records(write_workbook(m.book)[1]).at(0);
    // MULRK: row 1, first column 1, then XF and RK per cell (1, 2 and 3 as 0x06, 0x0A and 0x0E),
    // then the last column 3.
    EXPECT_TRUE(bytes_equal(hex_bytes("0100 0100 0F00 06000000 0F00 0A000000 0F00 0E000000 0300"),
                            mulrk.body));

    Model blanks;
    blanks.sheet.SetCellXF(1, 1, 0);
    blanks.sheet.SetCellXF(1, 2, 15);
    const Record mulblank = cell_records(write_workbook(blanks.book)[1]).at(0);
    // The MULBLANK carries each cell's own XF, 0 for column 1 and 15 for column 2, between the
    // first column 1 and the last column 2.
    EXPECT_TRUE(bytes_equal(hex_bytes("0100 0100 0000 0F00 0200"), mulblank.body));
}

// Rows 0 and 100 fall in the blocks of rows 0-31 and 96-127; the blocks 32-63 and 64-95 hold no
// rows but still get a DBCELL each.
TEST(WriterCells, BlocksOfThirtyTwoRowsWithEmptyDbcells) {
    Model m;
    put(m.sheet, 0, 0, 1.0);
    put(m.sheet, 100, 0, 2.0);
    const std::vector<Record> sheet = write_workbook(m.book)[1];
    const auto dbcells = with_id(sheet, biff_record::kDbCell);
    ASSERT_EQ(dbcells.size(), 4u);
    // The DBCELL of an empty block has only the zero back offset and no row offsets.
    EXPECT_TRUE(bytes_equal(hex_bytes("00000000"), dbcells[1].body));
    EXPECT_TRUE(bytes_equal(hex_bytes("00000000"), dbcells[2].body));
    // The last block again holds one ROW (20 bytes) and one RK (14 bytes): 34.
    EXPECT_EQ(dbcells[3].u32(0), 34u);

    const Record index = with_id(sheet, biff_record::kIndex).at(0);
    ASSERT_EQ(index.body.size(), 16u + 4 * 4);
    EXPECT_EQ(index.u32(4), 0u);
    // The last used row plus one: 100 + 1; each entry at 16 + 4i is then the stream position of
    // the i-th DBCELL, empty ones included.
    EXPECT_EQ(index.u32(8), 101u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(index.u32(16 + 4 * i), dbcells[i].offset);
}

// Each DBCELL's first field is the distance back to its block's first ROW record; the 16-bit
// fields that follow, added one by one starting 20 bytes after that ROW, must each land on the
// first cell record of the block's next row.
TEST(WriterCells, DbcellOffsetsLeadToEachRowsFirstCell) {
    Model m;
    for (int row = 0; row < 40; ++row)
        for (int col = 0; col <= row % 5; ++col)
            put(m.sheet, row, col, row * 0.37 + col);
    m.sheet.RowInfo().GetOrCreate(3).Height = 400;  // a row with information only
    const std::vector<Record> sheet = write_workbook(m.book)[1];
    const auto rows = with_id(sheet, biff_record::kRow);
    const auto dbcells = with_id(sheet, biff_record::kDbCell);
    // 40 rows make one full block of 32 rows and one of 8.
    ASSERT_EQ(dbcells.size(), 2u);
    std::size_t row_index = 0;
    for (const Record& db : dbcells) {
        const std::uint32_t first_row_record = db.offset - db.u32(0);
        EXPECT_EQ(first_row_record, rows.at(row_index).offset);
        std::uint32_t at = first_row_record + 20;
        for (std::size_t k = 0; 4 + 2 * k < db.body.size(); ++k, ++row_index) {
            at += db.u16(4 + 2 * k);
            // The record at `at` is the first cell record of the k-th row of the block.
            const auto cell = std::find_if(sheet.begin(), sheet.end(),
                                           [&](const Record& r) { return r.offset == at; });
            ASSERT_NE(cell, sheet.end());
            ASSERT_TRUE(is_cell_record(cell->id)) << std::hex << cell->id;
            // The cell's row field at offset 0 must equal the row number of the matching ROW
            // record, counted across both blocks by row_index.
            EXPECT_EQ(cell->u16(0), rows.at(row_index).u16(0));
        }
    }
}

TEST(WriterCells, RowRecordsCarryHeightFormatHiddenAndOutline) {
    Model m;
    put(m.sheet, 0, 2, 1.0);
    put(m.sheet, 0, 5, 1.0);
    TXLSRowInfo& info = m.sheet.RowInfo().GetOrCreate(0);
    info.Height = 600;
    info.HeightSet = info.CustomHeight = true;
    info.OutlineLevel = 2;
    TXLSRowInfo& hidden = m.sheet.RowInfo().GetOrCreate(1);
    hidden.Hidden = hidden.HeightSet = hidden.CustomHeight = true;
    hidden.OutlineLevel = 2;
    const auto rows = with_id(write_workbook(m.book)[1], biff_record::kRow);
    ASSERT_EQ(rows.size(), 2u);
    // Columns 2 to 6, 600 twips, custom height, level 2 differing from the (absent) row before.
    EXPECT_TRUE(bytes_equal(hex_bytes("0000 0200 0600 5802 0000 0000 5201 0F00"), rows[0].body));
    // Row 1 has no cells, so its columns are 0 to 0 and it keeps the height 0x00FF; its flag word
    // 0x0132 still holds level 2 in its low bits.
    EXPECT_TRUE(bytes_equal(hex_bytes("0100 0000 0000 FF00 0000 0000 3201 0F00"), rows[1].body));
    const Record guts = with_id(write_workbook(m.book)[1], biff_record::kGuts).at(0);
    // GUTS: the third field, 3, is one more than the deepest row level 2; no column levels are
    // set.
    EXPECT_TRUE(bytes_equal(hex_bytes("3A00 0000 0300 0000"), guts.body));
}

TEST(WriterCells, SeventyThousandRowsKeepTheFirst65536) {
    Model m;
    for (int row = 0; row < 70000; ++row)
        put(m.sheet, row, 0, static_cast<double>(row));
    put(m.sheet, 5, 300, 1.0);  // beyond column 255
    const std::vector<Record> sheet = write_workbook(m.book)[1];
    const auto rows = with_id(sheet, biff_record::kRow);
    // Rows 65536 to 69999 are dropped; 65536 rows in blocks of 32 give 2048 DBCELLs and as many
    // INDEX entries.
    ASSERT_EQ(rows.size(), 65536u);
    EXPECT_EQ(rows.back().u16(0), 65535);
    // The cell at column 300 still widens row 5's last-column field, capped at 256, one past the
    // last column 255.
    EXPECT_EQ(rows[5].u16(4), 256);  // last used column capped
    const Record dims = with_id(sheet, biff_record::kDimensions).at(0);
    EXPECT_EQ(dims.u32(4), 65536u);
    // DIMENSIONS keeps the last column plus one at 1, taken from the column 0 cells only.
    EXPECT_EQ(dims.u16(10), 1);
    EXPECT_EQ(with_id(sheet, biff_record::kDbCell).size(), 2048u);
    EXPECT_EQ(with_id(sheet, biff_record::kIndex).at(0).body.size(), 16u + 4 * 2048);
    // No written cell record carries a column above 255.
    for (const Record& r : cell_records(sheet))
        EXPECT_LE(r.u16(2), 255);
}

// A sheet whose only cell lies past row 65535 writes neither ROW records nor an INDEX.
TEST(WriterCells, SheetStartingBeyondTheLastRowHasNoCells) {
    Model m;
    put(m.sheet, 70000, 0, 1.0);
    const std::vector<Record> sheet = write_workbook(m.book)[1];
    EXPECT_TRUE(with_id(sheet, biff_record::kRow).empty());
    EXPECT_TRUE(with_id(sheet, biff_record::kIndex).empty());
    EXPECT_TRUE(bytes_equal(hex_bytes("00000000 00000000 0000 0001 0000"),
                            with_id(sheet, biff_record::kDimensions).at(0).body));
}

TEST(WriterCells, ValuesOfEveryKind) {
    Model m;
    m.book.Strings().AddString(u"freed");
    put(m.sheet, 0, 0, u"text");
    put(m.sheet, 0, 1, true);
    put(m.sheet, 0, 2, false);
    put(m.sheet, 0, 3, Variant::date_time(45000.5));
    put(m.sheet, 0, 4, u"text");
    m.book.Strings().ReleaseString(1);  // "freed" leaves the table: "text" is string 0
    const auto cells = cell_records(write_workbook(m.book)[1]);
    ASSERT_EQ(cells.size(), 5u);
    // LABELSST: row, column, XF 15 and the 32-bit string table index 0.
    EXPECT_TRUE(bytes_equal(hex_bytes("0000 0000 0F00 00000000"), cells[0].body));
    // BOOLERR: the value byte 1 for true, then the type byte 0 for a boolean.
    EXPECT_TRUE(bytes_equal(hex_bytes("0000 0100 0F00 01 00"), cells[1].body));
    EXPECT_TRUE(bytes_equal(hex_bytes("0000 0200 0F00 00 00"), cells[2].body));
    EXPECT_EQ(cells[3].id, biff_record::kNumber);  // dates are never RK
    // The date serial is written as a double at offset 6, after row, column and XF.
    EXPECT_EQ(cells[3].f64(6), 45000.5);
    // The second "text" cell refers to the same table entry 0 as the first.
    EXPECT_EQ(cells[4].u32(6), 0u);
}

TEST(WriterCells, MergedAreaWritesBlanksInTheirRowsAndOneMergedCellsRecord) {
    Model m;
    put(m.sheet, 1, 1, 5.0);
    m.sheet.Range(1, 1, 2, 3)->Merge();
    const int yellow = m.book.Styles().SetFill(15, 1);
    m.sheet.SetCellXF(2, 2, yellow);
    put(m.sheet, 4, 0, 1.0);
    m.sheet.Range(4, 0, 4, 0)->Merge();  // one cell: no MERGEDCELLS
    const std::vector<Record> sheet = write_workbook(m.book)[1];
    const auto cells = cell_records(sheet);
    // The written record uses the output index of the model XF, not the model index itself.
    const std::uint16_t own = static_cast<std::uint16_t>(m.book.Styles().XFOutputIndex(yellow));
    // One RK, five BLANKs, then the RK of the cell in row 4.
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_EQ(cells[0].id, biff_record::kRk);
    for (std::size_t i = 1; i <= 5; ++i)
        EXPECT_EQ(cells[i].id, biff_record::kBlank);
    EXPECT_TRUE(bytes_equal(hex_bytes("0100 0200 0F00"), cells[1].body));
    EXPECT_TRUE(bytes_equal(hex_bytes("0100 0300 0F00"), cells[2].body));
    EXPECT_TRUE(bytes_equal(hex_bytes("0200 0100 0F00"), cells[3].body));
    EXPECT_EQ(cells[4].u16(4), own);
    EXPECT_EQ(cells[6].id, biff_record::kRk);
    const auto merged = with_id(sheet, biff_record::kMergedCells);
    ASSERT_EQ(merged.size(), 1u);
    // MERGEDCELLS: count 1, then first row 1, last row 2, first column 1, last column 3.
    EXPECT_TRUE(bytes_equal(hex_bytes("0100 0100 0200 0100 0300"), merged[0].body));
    // After the window records, where the format keeps them.
    EXPECT_GT(merged[0].offset, with_id(sheet, biff_record::kSelection).at(0).offset);
}

TEST(WriterCells, MergedAreaIsCutAtTheLastColumn) {
    Model m;
    put(m.sheet, 0, 254, u"wide");
    // The area reaches column 260; the written range stops at column 255 (0xFF).
    m.sheet.Range(0, 254, 1, 260)->Merge();
    const auto merged = with_id(write_workbook(m.book)[1], biff_record::kMergedCells);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_TRUE(bytes_equal(hex_bytes("0100 0000 0100 FE00 FF00"), merged[0].body));
}

TEST(WriterCells, Date1904CorrectionOnWriting) {
    Model m;
    m.book.SetDate1904(true);
    // XF 15 with number format 14, used below to mark a plain number as a date.
    const int date_xf = m.book.Styles().SetNumFormat(15, 14);
    // With 1904 dates the serial is lowered by 1462 days: 1562.25 is written as 100.25.
    put(m.sheet, 0, 0, Variant::date_time(1462 + 100.25));
    put(m.sheet, 0, 2, Variant::date_time(1000));  // before 1904-01-01
    put(m.sheet, 0, 4, 1462.0 + 7);
    m.sheet.SetCellXF(0, 4, date_xf);  // a number with a date format
    put(m.sheet, 0, 6, 1462.0 + 7);    // a plain number
    const auto streams = write_workbook(m.book);
    // DATEMODE in the globals substream is 1 for the 1904 system.
    EXPECT_EQ(with_id(streams[0], biff_record::kDateMode).at(0).u16(0), 1);
    const auto cells = cell_records(streams[1]);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0].f64(6), 100.25);
    // A serial below 1462 would go negative and is written as 0.
    EXPECT_EQ(cells[1].f64(6), 0.0);
    // A number whose XF has a date format is corrected too: 1469 - 1462 = 7, written as the RK
    // 7<<2|2.
    EXPECT_EQ(cells[2].u32(6), 7u << 2 | 2);
    // Without a date format the number stays 1469.
    EXPECT_EQ(cells[3].u32(6), 1469u << 2 | 2);
}

namespace {

// A compiled formula that carries its own evaluation result and code, plus whether it heads an
// array formula.
struct EncodedFormula : IXLSCompiledFormula {
    Variant value;
    // The code ValueCalculator returns from Evaluate: 1 in this test for a result, 7 for the error
    // #DIV/0!, -100 for no result.
    int code = 1;
    bool array_master = false;
    // Clone copies all three fields, so CopyFormula keeps value, code and the array flag.
    std::unique_ptr<IXLSCompiledFormula> Clone() const override {
        return std::make_unique<EncodedFormula>(*this);
    }
};

// Answers every formula's evaluation with the value or code the formula carries.
class ValueCalculator : public IXLSCalculator {
public:
    // Compile returns no formula; the test hands formulas to the sheet ready-made through
    // SetCellFormula.
    std::unique_ptr<IXLSCompiledFormula> Compile(std::u16string_view, int) override { return {}; }
    // Precondition: every formula passed in is an EncodedFormula, as the static_cast does not
    // check.
    int Evaluate(const IXLSCompiledFormula& f, int, int, int, Variant& result) override {
        const auto& formula = static_cast<const EncodedFormula&>(f);
        result = formula.value;
        return formula.code;
    }
    std::unique_ptr<IXLSCompiledFormula> CopyFormula(const IXLSCompiledFormula& f, int,
                                                     int) override {
        return f.Clone();
    }
};

// Gives every formula the tokens 03 00 1E 01 00 (the integer 1) and array masters an ARRAY body.
class FixedEncoder : public BiffFormulaEncoder {
public:
    // Records the output format the writer passes in, checked after writing.
    void SetOutputFormat(int file_format) override { format = file_format; }
    bool EncodeCellFormula(const IXLSCompiledFormula&, int, int row,
                           std::vector<std::uint8_t>& bytes) override {
        // Row 9 stands for a formula whose tokens cannot be encoded; the writer then leaves the
        // cell out.
        if (row == 9) return false;
        // A 16-bit token length 3, then the tokens 1E 01 00.
        bytes = {0x03, 0x00, 0x1E, 0x01, 0x00};
        return true;
    }
    bool EncodeArrayRecord(const IXLSCompiledFormula& f, std::vector<std::uint8_t>& body) override {
        // Only array masters get an ARRAY record; for the others this returns false and no ARRAY
        // follows their FORMULA.
        if (!static_cast<const EncodedFormula&>(f).array_master) return false;
        body = {0xAA, 0xBB};
        return true;
    }
    int format = 0;
};

}  // namespace

// FORMULA bodies: row, column, XF, the 8-byte result, a 16-bit flag word, 4 zero bytes and the
// tokens; a result other than a number puts a type byte first (1 boolean, 2 error, 3 empty string,
// 0 string) and ends with 0xFFFF.
TEST(WriterCells, FormulaRecordsCarryTheirResultTokensStringAndArray) {
    // The fourth member gives the workbook a ValueCalculator, which EnsureCalculator then creates,
    // so formula results come from the EncodedFormula values.
    ScopedWorkbookFormats formats(WorkbookFormats{
        {}, {}, {}, [](TXLSWorkbook&) { return std::make_unique<ValueCalculator>(); }});
    Model m;
    m.book.EnsureCalculator();
    // Each formula is put in column 0 of the given row.
    auto formula = [&](int row, Variant value, int code = 1, bool array = false) {
        auto f = std::make_unique<EncodedFormula>();
        f->value = std::move(value);
        f->code = code;
        f->array_master = array;
        m.sheet.SetCellFormula(row, 0, std::move(f));
    };
    formula(0, 2.5);
    formula(1, true);
    formula(2, Variant(), 7);  // #DIV/0!
    formula(3, u"");
    formula(4, u"a\r\nb\nc", 1, true);
    // With no result the eight result bytes are zero and the flag word is 2 instead of 0.
    formula(5, Variant(), -100);  // no result
    formula(9, 1.0);              // tokens cannot be produced: no record

    FixedEncoder encoder;
    // Only rows 0 to 5 give FORMULA records: 6 of the 7 formulas.
    const std::vector<Record> sheet = write_workbook(m.book, ffBIFF8, &encoder)[1];
    EXPECT_EQ(encoder.format, ffBIFF8);
    const auto formulas = with_id(sheet, biff_record::kFormula);
    ASSERT_EQ(formulas.size(), 6u);
    const char* tail = "0000 00000000 03001E0100";
    // 2.5 as a little-endian double.
    EXPECT_TRUE(bytes_equal(hex_bytes(std::string("0000 0000 0F00 0000000000000440") + tail),
                            formulas[0].body));
    EXPECT_TRUE(bytes_equal(hex_bytes(std::string("0100 0000 0F00 010001000000FFFF") + tail),
                            formulas[1].body));
    EXPECT_TRUE(bytes_equal(hex_bytes(std::string("0200 0000 0F00 020007000000FFFF") + tail),
                            formulas[2].body));
    EXPECT_TRUE(bytes_equal(hex_bytes(std::string("0300 0000 0F00 030000000000FFFF") + tail),
                            formulas[3].body));
    // A string result: type 0, while the text itself goes into a STRING record after the formula.
    EXPECT_TRUE(bytes_equal(hex_bytes(std::string("0400 0000 0F00 000000000000FFFF") + tail),
                            formulas[4].body));
    EXPECT_TRUE(bytes_equal(hex_bytes("0500 0000 0F00 0000000000000000 0200 00000000 03001E0100"),
                            formulas[5].body));

    // FORMULA, ARRAY, STRING for the string result of the array formula's first cell.
    const auto at = std::find_if(sheet.begin(), sheet.end(),
                                 [&](const Record& r) { return r.offset == formulas[4].offset; });
    // The array formula's FORMULA must be followed directly by its ARRAY and then its STRING.
    ASSERT_LT(at + 2, sheet.end());
    EXPECT_EQ((at + 1)->id, biff_record::kArray);
    EXPECT_TRUE(bytes_equal(hex_bytes("AABB"), (at + 1)->body));
    EXPECT_EQ((at + 2)->id, biff_record::kString);
    // STRING: 6 characters, flag 01 for 16-bit characters, then a, CR, LF, b, LF, c, so the line
    // breaks are kept as given.
    EXPECT_TRUE(bytes_equal(hex_bytes("0600 01 6100 0D00 0A00 6200 0A00 6300"), (at + 2)->body));

    // Without an encoder formula cells are left out.
    EXPECT_TRUE(with_id(write_workbook(m.book)[1], biff_record::kFormula).empty());
}

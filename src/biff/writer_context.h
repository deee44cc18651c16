// What the parts of the BIFF writer share during one save: the workbook, the layout (BIFF8 or
// BIFF5) and its record limit, the formula encoder, and helpers for records that appear in more
// than one list (BOF, the BIFF5 extern sheet records, 8-bit text, palette indexes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "biff/writer_records.h"

class BiffFormulaEncoder;
class IXLSWorksheet;
class TXLSStringTable;
class TXLSWorkbook;
struct SheetLists;
struct TXLSStyleColor;

namespace biff_writer {

// The last row and column a BIFF8 sheet can hold; BIFF5 sheets end at row 16383.
inline constexpr int kBiff8LastRow = 65535;
inline constexpr int kBiff5LastRow = 16383;
inline constexpr int kLastColumn = 255;

// What the file being written numbers for formulas: its EXTERNSHEET entries (BIFF8) with the
// supporting book each names (0 the workbook's own sheets, 1 the add-in functions), the add-in
// book's external names, and the defined names written with their tokens, in NAME record order.
struct WrittenReferences {
    struct Xti {
        std::uint16_t book = 0;
        std::uint16_t first = 0;
        std::uint16_t last = 0;
    };
    struct Name {
        int number = 0;  // in the workbook's names
        std::vector<std::uint8_t> tokens;
    };
    std::vector<Xti> xti;
    // The written entry (1-based, 0 for none) of each entry of the workbook's table.
    std::vector<int> extern_numbers;
    bool add_ins = false;
    std::vector<std::u16string> add_in_names;
    std::vector<Name> names;
};

struct WriterContext {
    TXLSWorkbook& workbook;
    bool biff8 = true;
    std::size_t limit = 0;
    BiffFormulaEncoder* encoder = nullptr;
    // The kept macro storage is written back, so code names go out too.
    bool write_code_names = false;
    // Code page of every 8-bit text of a BIFF5 file (the one its CODEPAGE record names).
    int code_page = 1252;
    const WrittenReferences* references = nullptr;

    int last_row() const { return biff8 ? kBiff8LastRow : kBiff5LastRow; }
};

// BOF of the globals or of a worksheet, in the layout of the version.
void add_bof(OutputList& list, bool biff8, std::uint16_t type);
// BIFF5: EXTERNCOUNT, one EXTERNSHEET per sheet naming it, and the closing EXTERNSHEET.
void add_biff5_extern_sheets(OutputList& list, const WriterContext& context);

// Numbers the EXTERNSHEET entries and the defined names the file will hold, encodes the names'
// formulas and hands the numbers to the context's encoder; before any formula is written.
WrittenReferences collect_references(const WriterContext& context);

// The defined names, then the print areas and print titles of the sheets as built-in NAME
// records: in BIFF8 after the SUPBOOK records (the internal one always) and the EXTERNSHEET
// (globals part B); in BIFF5 referring to the sheets' own EXTERNSHEET records (globals part A,
// after them).
void add_biff8_names(OutputList& list, const WriterContext& context);
void add_biff5_names(OutputList& list, const WriterContext& context);

// The text in the context's code page, cut to at most `max_bytes` bytes without splitting a
// character.
std::string eight_bit_text(std::u16string_view text, int code_page, std::size_t max_bytes);
// Line breaks as a single CR each: CR LF pairs and lone LFs (STRING and LABEL texts).
std::u16string carriage_returns(std::u16string_view text);

// The palette index (0..0x7FFF) standing for a colour of a format: an indexed colour as it is,
// an RGB or theme colour as the nearest entry of the workbook's palette.
std::uint16_t palette_index(const TXLSStyleColor& color, const TXLSWorkbook& workbook);

// The SST record with its CONTINUE records, then EXTSST, appended to `globals`; the stream
// positions in EXTSST count from `globals`' length, which is the globals' running offset.
void write_shared_strings(OutputList& globals, const TXLSStringTable& strings);

// Fills the five lists of a worksheet whose BOF lies at `lists.position`: 1.
int BuildSheet(const WriterContext& context, IXLSWorksheet& sheet, SheetLists& lists);

}  // namespace biff_writer

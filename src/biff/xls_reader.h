// TXLSReader, the BIFF5/BIFF8 workbook reader: runs the record loop over a workbook stream and
// dispatches each record group by the substream it is in (globals, worksheet, chart sheet, chart
// inside a worksheet) into the workbook model: sheets, cells, formats, fonts, number formats,
// shared strings, row and column layout, the page and view values the model keeps.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "biff/biff_format.h"
#include "biff/read_stream.h"
#include "biff/reader_strings.h"
#include "biff/record_loop.h"
#include "platform/variant.h"
#include "workbook/extern_sheets.h"
#include "workbook/workbook_formats.h"
#include "workbook/workbook_types.h"

class IXLSWorksheet;
class TXLSBlobList;
class TXLSCompiledFormula;
struct TXLSCellRef;
class TXLSFormulaTokens;
struct TokenNumbering;
class TXLSWorkbook;

class TXLSReader final : private RecordGroupHandler {
public:
    // The substream the reader is in.
    enum class Substream { None = 0, Globals = 1, Worksheet = 2, ChartSheet = 3, Chart = 4 };

    // Sheets a workbook may bring. Adding and naming a sheet costs time in proportion to the
    // sheets there are, so a file of nothing but BOUNDSHEET records could otherwise keep the
    // reader busy for minutes; real workbooks stay far below. Later sheets are not kept.
    static constexpr int kMaxSheets = 4096;

    // Create(Workbook, Password): the workbook is filled, not owned; the password may be empty.
    TXLSReader(TXLSWorkbook& workbook, std::u16string password);
    ~TXLSReader() override;
    TXLSReader(const TXLSReader&) = delete;
    TXLSReader& operator=(const TXLSReader&) = delete;

    // Opens the source (a compound file with a "Workbook"/"Book" stream, or a bare BIFF stream)
    // and reads it: 1; -3 when the source is no BIFF workbook; -1 when the first BOF is no
    // globals BOF of version 0x0500 or 0x0600, a FONT record is too short or a record body is
    // cut off; 100 when the stream ends inside a substream; -1001 to -1005 from decryption.
    int ReadFile(const std::filesystem::path& file_name);
    int ReadStream(std::istream& stream);
    // The same for a workbook held in memory.
    int read_bytes(std::span<const std::uint8_t> bytes);

    // ffBIFF5 below version 0x0600, else ffBIFF8.
    int BiffFormat() const { return biff_version_ < bof_version::kBiff8 ? ffBIFF5 : ffBIFF8; }
    // After a failed read: "out of memory" when memory ran out, else empty.
    const std::string& ErrorText() const { return error_text_; }
    std::uint16_t BIFFVersion() const { return biff_version_; }
    // The 1-based BIFF5 extern sheet name of the current substream; empty when there is none.
    std::u16string ExternSheetName(int index) const;

    // One record group as the handlers see it: the id, the first body and the whole group; for
    // a record of a sheet (HandlerEntry::of_sheet) also the sheet being read.
    struct Record {
        std::uint16_t id;
        std::span<const std::uint8_t> body;
        const TXLSBlobList& group;
        IXLSWorksheet* sheet = nullptr;
    };
    using Handler = int (TXLSReader::*)(const Record&);
    // What dispatch() checks once before calling the handler: a body shorter than min_size, the
    // bytes the handler reads at fixed offsets, is skipped, and so is a record of a sheet
    // (of_sheet) when the model has no sheet for it.
    struct HandlerEntry {
        std::uint16_t id;
        Handler handler;
        std::uint16_t min_size = 0;
        bool of_sheet = false;
    };
    // A dispatch table: its entries sorted by id and, for the ids below kDirectIds (every cell
    // record is among them), the position of the id's entry + 1 (0 for none), so that the
    // records met most often are found without a search.
    static constexpr std::uint16_t kDirectIds = 0x300;
    struct HandlerTable {
        std::span<const HandlerEntry> entries;
        std::array<std::uint8_t, kDirectIds> direct{};
    };

private:
    // A print area (kind 6) or print titles (kind 7) from a built-in NAME; -1 marks an unused
    // row or column pair.
    struct SystemName {
        int kind;
        int sheet;  // 1-based sheet of the model
        int first_row, last_row, first_col, last_col;
    };

    // RecordGroupHandler
    int handle_group(std::uint16_t id, TXLSBlobList& group) override;
    bool in_chart_sheet() const override { return substream_ == Substream::ChartSheet; }
    bool between_substreams() const override { return substream_ == Substream::None; }

    int read();
    void finish();
    int dispatch(const HandlerTable& table, const Record& record);

    // Substreams (xls_reader.cpp).
    int on_bof(std::span<const std::uint8_t> body);
    void on_eof();
    void end_globals();

    // Workbook globals (reader_globals.cpp).
    static const HandlerTable& globals_table();
    int on_ref_mode(const Record& r);
    int on_protect(const Record& r);
    int on_password(const Record& r);
    int on_extern_sheet(const Record& r);
    int on_name(const Record& r);
    int on_date_mode(const Record& r);
    int on_file_pass(const Record& r);
    int on_font(const Record& r);
    int on_window1(const Record& r);
    int on_code_page(const Record& r);
    int on_bound_sheet(const Record& r);
    int on_palette(const Record& r);
    int on_xf(const Record& r);
    int on_sst(const Record& r);
    int on_code_name(const Record& r);
    int on_style(const Record& r);
    int on_format(const Record& r);
    int on_supbook(const Record& r);
    int on_extern_name(const Record& r);

    // Worksheet cells (reader_cells.cpp).
    static const HandlerTable& worksheet_table();
    int on_label_sst(const Record& r);
    int on_label(const Record& r);
    int on_rstring(const Record& r);
    int on_number(const Record& r);
    int on_rk(const Record& r);
    int on_mulrk(const Record& r);
    int on_blank(const Record& r);
    int on_mulblank(const Record& r);
    int on_boolerr(const Record& r);
    int on_formula(const Record& r);
    int on_string(const Record& r);
    int on_shared_formula(const Record& r);
    int on_array(const Record& r);
    int place_master_formula(const Record& r, bool array);
    // Stores a number with the 1904 correction and gives the cell its format.
    void store_number(int row, int col, int xf, double value);
    void store_text(int row, int col, int xf, std::u16string_view text);

    // Worksheet layout and the values the sheet keeps (reader_layout.cpp).
    int on_row(const Record& r);
    int on_col_info(const Record& r);
    int on_merged_cells(const Record& r);
    int on_def_col_width(const Record& r);
    int on_standard_width(const Record& r);
    int on_default_row_height(const Record& r);
    int on_selection(const Record& r);
    int on_sheet_protect(const Record& r);
    int on_sheet_password(const Record& r);
    int on_sheet_protection(const Record& r);
    int on_sheet_code_name(const Record& r);
    int on_window2(const Record& r);
    int on_pane(const Record& r);
    int on_scl(const Record& r);
    int on_wsbool(const Record& r);
    int on_header_footer(const Record& r);
    int on_margin(const Record& r);
    int on_print_flag(const Record& r);
    int on_setup(const Record& r);
    int on_page_breaks(const Record& r);
    int on_sheet_bof(const Record& r);

    // 8-bit text of the records that follow the workbook's code page.
    int text_code_page() const;
    // The code page of 8-bit strings that BIFF8 stores as compressed UTF-16 and BIFF5 in the
    // workbook's code page.
    int string_code_page() const;
    IXLSWorksheet* sheet() const;

    // Formulas and names (reader_formulas.cpp).
    // A user NAME: added to the model's names at once, so that the file's name numbers are
    // known; its formula is decoded when the globals end (names may refer to later names).
    void add_user_name(std::span<const std::uint8_t> body);
    void decode_names();
    // The supporting book being read (SUPBOOK with its EXTERNNAME records) into the model.
    void flush_book();
    // What tokens of this file number differently from the model.
    TokenNumbering numbering() const;
    // The cached result of a FORMULA record: nothing for a string (it follows in STRING).
    std::optional<Variant> formula_result(std::span<const std::uint8_t> body, int row, int col,
                                          int xf);
    double corrected_number(int row, int col, int xf, double value);
    // The formula of a shared or array formula's first cell; nothing when it has none.
    const TXLSCompiledFormula* master_formula(int row, int col);
    // The formula of another cell of it, `row_offset` and `col_offset` away from the first.
    std::unique_ptr<TXLSCompiledFormula> copy_of_master(const TXLSCompiledFormula& master,
                                                        int row_offset, int col_offset);
    // Makes the cell at (row, col) with format `xf` a copy of the shared formula of the first
    // cell master_formula found last; false when it did not become one.
    bool place_shared_copy(int row, int col, int xf, const std::optional<Variant>& cached);

    TXLSWorkbook& workbook_;
    TXLSReadStream stream_;
    Substream substream_ = Substream::None;
    std::uint16_t biff_version_ = 0;
    int sheet_index_ = 0;
    int font_count_ = 0;
    int xf_count_ = 0;
    std::uint16_t code_page_ = 1252;  // TextCodePage
    int active_tab_ = 0;
    int first_tab_ = 0;
    bool frozen_panes_ = false;
    bool fit_to_page_ = false;

    // The BOUNDSHEET list: the 1-based model sheet each entry made, 0 for a sheet type the model
    // does not hold; NAME records count sheets in this list.
    std::vector<int> bound_sheets_;
    SharedStrings shared_strings_;
    std::u16string text_buffer_;  // the text of the LABELSST being read
    std::vector<std::u16string> biff5_extern_sheets_;
    std::vector<SystemName> system_names_;
    // A FORMULA whose string result comes in the next STRING record.
    std::optional<std::pair<int, int>> pending_string_cell_;
    // The token codec; nothing when the workbook has no calculator (cells then keep values).
    std::unique_ptr<TXLSFormulaTokens> tokens_;
    // A FORMULA that points at itself: its SHRFMLA or ARRAY record comes next.
    struct PendingMaster {
        int row = 0;
        int col = 0;
        std::optional<Variant> cached;
    };
    std::optional<PendingMaster> pending_master_;
    // The first cell of a shared or array formula last asked for, with a copy of its formula
    // (which shares the tree) and the cell itself (the reader deletes no cells).
    struct LastMaster {
        int sheet = 0;
        int row = 0;
        int col = 0;
        std::unique_ptr<TXLSCompiledFormula> formula;
        TXLSCellRef* cell = nullptr;
    };
    LastMaster last_master_;
    // The model's number of the name of the n-th NAME record at [n - 1] (0: not kept).
    std::vector<int> name_numbers_;
    struct DeferredName {
        int number;
        std::vector<std::uint8_t> formula;
    };
    std::vector<DeferredName> deferred_names_;
    // The model's book of the n-th SUPBOOK record at [n].
    std::vector<int> supbook_books_;
    std::optional<TXLSExternSheet::Book> pending_book_;
    // The sheet id of each BOUNDSHEET position (0 for sheets the model lacks), for tokens.
    std::vector<int> bound_sheet_ids_;
    // Cells merged so far; merges past the budget are skipped so that a file cannot make the
    // reader create cells without bound.
    long long merged_cells_ = 0;
    std::string error_text_;
};

// The reader in the workbook model's registry slot for BIFF files.
class TXLSBiffFileReader final : public IXLSFileReader {
public:
    int ReadFile(TXLSWorkbook& workbook, const std::u16string& file_name,
                 const std::u16string& password) override;
    int ReadStream(TXLSWorkbook& workbook, std::istream& stream,
                   const std::u16string& password) override;
    int FileFormat() const override { return format_; }
    std::string ErrorText() const override { return error_text_; }

private:
    int format_ = 0;
    std::string error_text_;
};

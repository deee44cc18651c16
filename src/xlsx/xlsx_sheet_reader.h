// One worksheet part of an .xlsx package read into a sheet of the model: rows and their cells
// (values, formats, formulas with their cached results), columns, merged areas, and the sheet's
// view, page and protection settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "workbook/workbook_types.h"
#include "xlsx/sheet_row_scan.h"
#include "xlsx/xlsx_shared_strings.h"
#include "xlsx/xml_access.h"
#include "xlsx/xml_reader.h"

class IXLSCalculator;
class IXLSCompiledFormula;
class IXLSWorksheet;
struct TXLSCellRef;
class TXLSWorkbook;

// What every sheet of one read shares.
struct TXLSXSheetContext {
    TXLSWorkbook& workbook;
    // Read into the workbook's string table as the cells ask for them.
    TXLSXSharedStrings& strings;
    int style_xf_max = 0;
    // The formula engine, when one is registered; without it formula cells keep their cached
    // value as a plain value.
    IXLSCalculator* calculator;
    // Cells that merged areas may still create in this read, so that a hostile package cannot
    // make the model grow without bound.
    long long merge_budget = 1LL << 20;
    // Off: every row is read through the pull reader, for comparing the two ways.
    bool fast_rows = true;
};

class TXLSXSheetReader {
    class CellPipeline;

public:
    TXLSXSheetReader(TXLSXSheetContext& context, IXLSWorksheet& sheet);

    // Reads the whole part. Raises on malformed XML, a required attribute missing, a number that
    // does not convert and a cell or row outside the sheet (kBadCellReference).
    void Read(TXMLReader& reader);

private:
    enum class CellType { Number, SharedString, Boolean, String, InlineString, Error, Date };
    enum class ValueKind { None, Number, Boolean, Text, Error };

    // What a row or cell element gives the model, read from the part on the reading thread and
    // stored into the sheet on the pipeline's worker, in document order.
    struct RowRecord {
        int row = 0;
        int style = 0;
        bool own_format = false;
        double points = 0;
        int outline_level = 0;
        bool has_custom_height = false;
        bool custom_height = false;
        bool has_hidden = false;
        bool hidden = false;
        bool has_outline = false;
    };
    struct CellRecord {
        int row = 0;
        int col = 0;
        int style = 0;
        CellType type = CellType::Number;
        ValueKind value_kind = ValueKind::None;
        double number = 0;
        // The text: a 0-based position in the shared strings, or (when owned) a range of the
        // batch's texts.
        long long shared_position = -1;
        std::uint32_t text_hash = 0;  // of an owned text, in the workbook's string table
        bool owned_text = false;
        std::size_t text_begin = 0;
        std::size_t text_size = 0;
        bool has_formula = false;
        bool shared_formula = false;
        bool array_formula = false;
        bool other_formula = false;
        int shared_index = -1;
        CellRect array_range;
        std::size_t formula_begin = 0;
        std::size_t formula_size = 0;
    };
    struct Record {
        bool is_row = false;
        RowRecord row;
        CellRecord cell;
    };
    // Records in document order, with the texts and formulas they own.
    struct RecordBatch {
        std::vector<Record> records;
        std::u16string texts;
    };

    // The attributes the rows, cells and formulas are read by, as the pull reader finds them
    // (rows and formulas: the first of a name; cells: the last) or the fast path does.
    struct RowAttributes {
        std::optional<std::string_view> r;
        std::optional<std::string_view> s;
        std::optional<std::string_view> custom_format;
        std::optional<std::string_view> custom_height;
        std::optional<std::string_view> hidden;
        std::optional<std::string_view> height;
        std::optional<std::string_view> outline;
        void take(std::string_view name, std::string_view value);
    };
    struct CellAttributes {
        std::optional<std::string_view> r;
        std::optional<std::string_view> s;
        std::string_view t = "n";
        void take(std::string_view name, std::string_view value);
    };
    struct FormulaAttributes {
        std::optional<std::string_view> t;
        std::optional<std::string_view> si;
        std::optional<std::string_view> ref;
        void take(std::string_view name, std::string_view value);
    };

    bool handle(TXMLReader& reader, std::string_view name);
    void read_sheet_data(TXMLReader& reader);
    void read_rows_fast(TXMLReader& reader, CellPipeline& pipeline);
    void add_scanned_row(CellPipeline& pipeline);
    void read_row(TXMLReader& reader, CellPipeline& pipeline);
    void begin_row(const RowAttributes& attributes, CellPipeline& pipeline);
    void read_cell(TXMLReader& reader, CellPipeline& pipeline);
    // The cell's place and format from its attributes; the value and formula are reset.
    void begin_cell(const CellAttributes& attributes);
    void begin_formula(const FormulaAttributes& attributes);
    void add_cell(CellPipeline& pipeline);
    void read_formula(TXMLReader& reader);
    void parse_value();
    void store_batch(const RecordBatch& batch);
    void store_row(const RowRecord& row);
    // `shared` is where the string table holds a shared string's text (index 0 for other cells).
    void store_cell(const CellRecord& cell, std::u16string_view text, std::u16string_view formula,
                    TXLSXSharedStrings::TableText shared);
    bool store_formula(const CellRecord& cell, double number, std::u16string_view text,
                       std::u16string_view formula);
    bool store_array_member(const CellRecord& cell, double number, std::u16string_view text);
    static void keep_cached_value(IXLSCompiledFormula& formula, const CellRecord& cell,
                                  double number, std::u16string_view text);
    void read_cols(TXMLReader& reader);
    void read_merge_cells(TXMLReader& reader);
    void read_sheet_pr(TXMLReader& reader);
    void read_page_setup(TXMLReader& reader);
    void read_sheet_views(TXMLReader& reader);
    void read_sheet_format(TXMLReader& reader);
    void read_page_margins(TXMLReader& reader);
    void read_breaks(TXMLReader& reader, bool rows);
    void read_print_options(TXMLReader& reader);
    void read_header_footer(TXMLReader& reader);
    void read_sheet_protection(TXMLReader& reader);

    TXLSXSheetContext& context_;
    IXLSWorksheet& sheet_;
    xml_access::PartNamespaces names_;
    bool fit_to_page_ = false;
    // Column entries the "col" elements may still set: each sets up to 16384 columns, so a part
    // of many such elements could keep the reader busy out of all proportion to its size.
    long long column_budget_ = 1LL << 20;

    // Position of the row and cell being read: elements without "r" follow the previous one.
    int row_ = -1;
    int col_ = -1;

    // The cell being read.
    int cell_row_ = 0;
    int cell_style_ = 0;
    CellType type_ = CellType::Number;
    bool has_value_ = false;
    bool has_inline_ = false;
    std::string value_;  // the value's text (UTF-8)
    bool has_formula_ = false;
    bool shared_formula_ = false;
    bool array_formula_ = false;
    bool other_formula_ = false;  // data-table formulas: kept as cached values only
    int shared_index_ = -1;
    CellRect array_range_;
    std::u16string formula_text_;
    // The cell's value once parsed: a number (also a Boolean's 1 or 0 and an error's code) or a
    // text, which lies in text_ or at a position of the shared strings.
    ValueKind value_kind_ = ValueKind::None;
    double number_ = 0;
    std::u16string text_;
    long long shared_position_ = -1;

    // Shared formulas of this sheet: shared index to the position of the cell defining it.
    std::unordered_map<int, std::pair<int, int>> shared_masters_;
    // Array formulas of this sheet whose range reaches the rows still to come: the other cells
    // of a range link to its first cell.
    std::vector<CellRect> array_areas_;
    // The fast path's row, reused from row to row.
    SheetRowScan scan_;
    // Rows the pull reader still reads alone after a row too long for the fast path.
    static constexpr int kLongRowPause = 64;
    int long_row_pause_ = 0;
};

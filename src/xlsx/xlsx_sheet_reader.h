// One worksheet part of an .xlsx package read into a sheet of the model: rows and their cells
// (values, formats, formulas with their cached results), columns, merged areas, and the sheet's
// view, page and protection settings.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "xlsx/xml_access.h"
#include "xlsx/xml_reader.h"

class IXLSCalculator;
class IXLSWorksheet;
struct TXLSCellRef;
class TXLSWorkbook;
class TXLSXSharedStrings;

// What every sheet of one read shares.
struct TXLSXSheetContext {
    TXLSWorkbook& workbook;
    const TXLSXSharedStrings& strings;
    int style_xf_max = 0;
    // The formula engine, when one is registered; without it formula cells keep their cached
    // value as a plain value.
    IXLSCalculator* calculator = nullptr;
    // Cells that merged areas may still create in this read, so that a hostile package cannot
    // make the model grow without bound.
    long long merge_budget = 1LL << 20;
};

class TXLSXSheetReader {
public:
    TXLSXSheetReader(TXLSXSheetContext& context, IXLSWorksheet& sheet);

    // Reads the whole part. Raises on malformed XML, a required attribute missing, a number that
    // does not convert and a cell or row outside the sheet (kBadCellReference).
    void Read(TXMLReader& reader);

private:
    enum class CellType { Number, SharedString, Boolean, String, InlineString, Error, Date };
    enum class ValueKind { None, Number, Boolean, Text, Error };

    bool handle(TXMLReader& reader, std::string_view name);
    void read_sheet_data(TXMLReader& reader);
    void read_row(TXMLReader& reader);
    void read_cell(TXMLReader& reader);
    void read_formula(TXMLReader& reader);
    void parse_value();
    bool store_formula(int row, int col);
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
    CellType type_ = CellType::Number;
    bool has_value_ = false;
    bool has_inline_ = false;
    std::string value_;  // the value's text (UTF-8)
    bool has_formula_ = false;
    bool shared_formula_ = false;
    bool other_formula_ = false;  // array and data-table formulas: kept as cached values only
    int shared_index_ = -1;
    std::u16string formula_text_;
    // The cell's value once parsed: a number (also a Boolean's 1 or 0 and an error's code) or a
    // text, which lies in text_ or in the shared strings.
    ValueKind value_kind_ = ValueKind::None;
    double number_ = 0;
    std::u16string text_;
    std::u16string_view text_view_;

    // Shared formulas of this sheet: shared index to the position of the cell defining it.
    std::unordered_map<int, std::pair<int, int>> shared_masters_;
};

// The field mapping the mapping dialog proposes for the columns of a sheet: a name each table
// takes, made from the heading row, and the type, width and decimals that the cells of the data
// rows need, so that the proposal runs as it stands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "batch/task_file.h"
#include "dbf/field_names.h"
#include "platform/variant.h"

class ExcelWorksheet;

// The cells of one column, seen one after the other; what they need of a field. Blank cells (no
// value, or a text of blanks only) decide nothing, since the run writes null for them.
class ColumnSurvey {
public:
    explicit ColumnSurvey(int code_page) : code_page_(code_page) {}

    // One cell of a data row, as the automation server returns it.
    void add(const Variant& value);

    // Sets the entry's FieldType, Width and Decimals: 日期型 (width 8) when every non-blank cell is
    // a date-time; 数值型 when every one is a number and their fixed-point texts fit a numeric
    // field; otherwise 字符型, 20 wide or, when a text is longer than the running width, its
    // length + 2 (bytes of the code page), at most 254. A column of blanks only is 字符型 of 20.
    void fill(RecTaskwell& entry) const;
    // Bytes of the longest text of the column (the text the run would write for each cell).
    std::size_t longest_text() const { return longest_; }

private:
    void add_number(std::u16string_view text);

    int code_page_;
    bool numbers_ = false;
    bool dates_ = false;
    bool others_ = false;  // texts, Booleans, numbers that fit no numeric field
    int character_width_ = 20;
    std::size_t longest_ = 0;
    int integer_width_ = 0;  // the widest sign and integer digits of the numbers
    int decimals_ = 0;       // the most decimals any number shows
    std::u16string text_;    // scratch for each cell's text
    std::string ansi_;
};

// Names from the heading texts of the columns, in column order, each one a table takes: the
// heading trimmed; every byte that cannot stand in a field name (anything but ASCII letters,
// digits, "_" and double-byte characters) replaced by "_"; a name beginning with a digit or "_"
// given the prefix "C"; an empty heading, or one of nothing but such bytes, named "C" and the
// column's number in the mapping (C1 for the first); then cut to 10 bytes and made unique as the
// converter's FieldNames does.
class ProposedNames {
public:
    explicit ProposedNames(int code_page) : code_page_(code_page), names_(code_page) {}
    // The name for the next column (1-based position in the mapping), from its heading (ANSI).
    std::string add(std::string_view heading, int position);

private:
    int code_page_;
    FieldNames names_;
};

// The rows and columns of a proposal, 1-based as in the dialogs.
struct ProposalRange {
    int heading_row = 1;
    int first_row = 1;  // the first data row
    int last_row = 0;   // the last data row; 0: the last row of the sheet's used range
    int first_col = 1;
    int last_col = 0;  // no columns when below first_col
};

struct ProposedField {
    std::u16string heading;  // the text of the heading cell, as shown
    RecTaskwell entry;       // imported; name, type, width, decimals and column; ExcelCol empty
    std::size_t longest_text = 0;
    // A character column whose texts need more than a field holds: the run stops at such a text.
    bool too_long() const;
};

// The proposal for the columns of the sheet: each cell of the data rows within the used range is
// read once (cells beyond it are blank). Names and texts are bytes of `code_page`. ExcelError from
// the sheet's cells.
std::vector<ProposedField> propose_mapping(const ExcelWorksheet& sheet, const ProposalRange& range,
                                           int code_page);

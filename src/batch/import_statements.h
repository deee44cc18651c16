// The statements of an import run, made from checked parts only: field names that are names,
// widths and decimals as numbers, texts as quoted literals with their quotes doubled, numbers and
// dates as literals written from the value they read as. A cell that is no number for a numeric
// field, or no date for a date field, is refused with its row, column and field before any
// statement is made of it; nothing of a cell's text reaches a statement unquoted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch/config_lib.h"
#include "batch/task_file.h"
#include "platform/variant.h"

class LocalSqlError;
class TExcelLib;

// An imported entry of the mapping, checked.
struct ImportColumn {
    std::string field_name;  // ANSI code page, a field name (is_field_name)
    FieldKind kind = FieldKind::character;
    int col = 1;  // 1-based Excel column
    int width = 0;
    int decimals = 0;
};

// The imported entries of the mapping; ImportFailure when there is none, an entry the table could
// not be made with (mapping_problem) or a column number outside the sheet.
std::vector<ImportColumn> import_columns(const std::vector<RecTaskwell>& map, int code_page);

// "create table "path" (NAME char(20),PRICE numeric(10, 2),BORN date)"; the path in the ANSI code
// page, holding no double quote.
std::string create_table_statement(std::string_view path, const std::vector<ImportColumn>& columns);

// The INSERT INTO statement of each row, read from the cells of the workbook's sheet.
class RowStatements {
public:
    RowStatements(TExcelLib& excel, std::string_view path, std::vector<ImportColumn> columns);

    // The statement of the row; ImportFailure for a cell its field cannot take.
    const std::string& of_row(int row);
    // The words for a value of the row the local SQL refused (its field named by the error).
    std::u16string refusal(const LocalSqlError& error, int row);

private:
    const std::string& text(int row, int col);
    const std::string& text_of(const Variant& value);
    void append_number(int row, const ImportColumn& c);
    void append_date(int row, const ImportColumn& c);
    std::u16string place(int row, const ImportColumn& c) const;

    TExcelLib& excel_;
    std::vector<ImportColumn> columns_;
    int code_page_;
    std::string date_format_;
    std::string prefix_;
    std::string statement_;
    std::u16string wide_;
    std::string ansi_;
};

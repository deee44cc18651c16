/*
 * Turns a task's field mapping and a workbook's cells into the text of the run's statements.
 * import_columns checks the mapping and keeps its imported entries, in mapping order, as
 * ImportColumn values. create_table_statement writes the table's definition from them, and
 * RowStatements writes one INSERT INTO per row by reading each column's cell through the Excel
 * library. The code page and short date format are read once, when a RowStatements is made. Its
 * methods share the statement_, wide_ and ansi_ buffers, so each reference they return holds only
 * until the next call.
 */
#include "batch/import_statements.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "batch/common_lib.h"
#include "batch/excel_lib.h"
#include "batch/import_text.h"
#include "batch/mapping_check.h"
#include "batch/sql_statement.h"
#include "platform/code_page.h"
#include "platform/date_time.h"
#include "platform/number_text.h"
#include "platform/regional_settings.h"
#include "platform/variant_text.h"
#include "workbook/workbook_types.h"

namespace {

// Dates go to the statements with four-digit years.
constexpr std::string_view kStatementDate = "MM/dd/yyyy";

// The date-time numbers the platform can show: years 100 to 9999.
bool is_showable_date(double serial) {
    // Both bounds are computed on the first call only; the end is exclusive, so the last showable
    // day is 31 December 9999.
    static const double first = static_cast<double>(days_from_civil({100, 1, 1}));
    static const double end = static_cast<double>(days_from_civil({10000, 1, 1}));
    return std::isfinite(serial) && serial >= first && serial < end;
}

}  // namespace

std::vector<ImportColumn> import_columns(const std::vector<RecTaskwell>& map, int code_page) {
    // Task files can be edited by hand: the mapping dialog's checks are made again here.
    if (const auto problem = mapping_problem(map, code_page))
        throw ImportFailure(fill_in(import_text::kBadMappingEntry,
                                    {count_text(map[problem->entry].ColNo), problem->message}));
    std::vector<ImportColumn> columns;
    for (const RecTaskwell& entry : map) {
        if (!entry.Import) continue;
        ImportColumn c;
        c.field_name = std::string(trim_text(entry.FieldName));
        c.kind = *field_kind(trim_text(entry.FieldType));
        c.col = entry.ColNo;
        if (c.col < 1 || c.col > MaxCol + 1)
            throw ImportFailure(
                fill_in(import_text::kBadColumnNumber,
                        {CodePage::to_utf16(c.field_name, code_page), count_text(c.col)}));
        if (c.kind != FieldKind::date) {
            // Checked by mapping_problem: whole numbers in range; empty decimals mean none.
            c.width = to_integer(trim_text(entry.Width)).value_or(0);
            c.decimals = to_integer(trim_text(entry.Decimals)).value_or(0);
            // A char field never carries decimals, whatever the task file holds, so nothing but
            // zero can reach a char column.
            if (c.kind == FieldKind::character) c.decimals = 0;
        }
        columns.push_back(std::move(c));
    }
    // Every entry may pass the checks and yet none be marked for import; refusing the empty list
    // here also keeps create_table_statement from ever getting no columns.
    if (columns.empty()) throw ImportFailure(std::u16string(import_text::kNoImportedColumn));
    return columns;
}

std::string create_table_statement(std::string_view path,
                                   const std::vector<ImportColumn>& columns) {
    std::string sql = "create table \"" + std::string(path) + "\" (";
    for (const ImportColumn& c : columns) {
        sql += c.field_name;
        switch (c.kind) {
            case FieldKind::character:
                sql += " char(" + std::to_string(c.width) + "),";
                break;
            case FieldKind::numeric:
                sql += " numeric(" + std::to_string(c.width) + ", " + std::to_string(c.decimals) +
                       "),";
                break;
            case FieldKind::date:
                sql += " date,";
                break;
        }
    }
    // Each field ends in a comma, and the last one becomes the closing parenthesis; since
    // import_columns never returns an empty list, the character replaced is always that comma.
    sql.back() = ')';
    return sql;
}

// The regional settings are read only here, so a run keeps the code page and date format in force
// when it began; the INSERT INTO head with the quoted path is built once and reused for every row.
RowStatements::RowStatements(TExcelLib& excel, std::string_view path,
                             std::vector<ImportColumn> columns)
    : excel_(excel),
      columns_(std::move(columns)),
      code_page_(regional_settings().ansi_code_page),
      date_format_(regional_settings().short_date_format),
      prefix_("INSERT INTO \"" + std::string(path) + "\" VALUES (") {}

const std::string& RowStatements::of_row(int row) {
    // The shared buffer is reset to the head but keeps its capacity from earlier rows; the
    // reference returned stays valid only until the next of_row.
    statement_.assign(prefix_);
    for (const ImportColumn& c : columns_) {
        switch (c.kind) {
            case FieldKind::date:
                append_date(row, c);
                break;
            case FieldKind::numeric:
                append_number(row, c);
                break;
            case FieldKind::character: {
                // t refers to ansi_, which no other call touches before this loop ends.
                const std::string& t = text(row, c.col);
                statement_ += '\'';
                // Each quote is doubled inside the literal, so a cell reading O'Neil goes as
                // 'O''Neil' and its text cannot end the literal early.
                for (char ch : t) {
                    if (ch == '\'') statement_ += '\'';
                    statement_ += ch;
                }
                statement_ += '\'';
                break;
            }
        }
        statement_ += ',';
    }
    // As in the create statement, the comma after the last value becomes the closing parenthesis.
    statement_.back() = ')';
    return statement_;
}

std::u16string RowStatements::refusal(const LocalSqlError& error, int row) {
    // The error's field index is the position of the value in the statement, which is the position
    // of its column in columns_; at() throws std::out_of_range for an index outside them.
    const ImportColumn& c = columns_.at(error.field());
    // The cell is read again so the message can show the value that was refused.
    const std::string& t = text(row, c.col);
    const std::u16string shown = CodePage::to_utf16(t, code_page_);
    std::u16string words;
    switch (error.value_problem()) {
        case LocalSqlError::Value::too_long:
            // The byte count is of the cell's ANSI text, the same bytes that were put between the
            // quotes.
            words = fill_in(import_text::kTextTooLong,
                            {count_text(static_cast<long long>(t.size())), count_text(c.width)});
            break;
        case LocalSqlError::Value::too_wide:
            words = fill_in(import_text::kNumberTooWide,
                            {shown, count_text(c.width), count_text(c.decimals)});
            break;
        case LocalSqlError::Value::not_a_date:
            words = fill_in(import_text::kNotADate, {shown});
            break;
        // Problems with no more precise words, a value of the wrong kind included, are reported as
        // not a number.
        case LocalSqlError::Value::none:
        case LocalSqlError::Value::wrong_kind:
        case LocalSqlError::Value::not_a_number:
            words = fill_in(import_text::kNotANumber, {shown});
            break;
    }
    return place(row, c) + words;
}

const std::string& RowStatements::text(int row, int col) {
    // The returned text lives in ansi_ and is overwritten by the next text or text_of call.
    return text_of(excel_.CellValue(row, col));
}

// The cell's text by the platform's variant rules, trimmed, in the ANSI code page.
const std::string& RowStatements::text_of(const Variant& value) {
    wide_.clear();
    append_variant_text(wide_, value);
    std::u16string_view t = wide_;
    // Every code unit at or below U+0020 is trimmed from both ends, control characters as well as
    // spaces, so a cell of only blanks gives an empty text.
    while (!t.empty() && t.front() <= u' ')
        t.remove_prefix(1);
    while (!t.empty() && t.back() <= u' ')
        t.remove_suffix(1);
    CodePage::from_utf16(t, code_page_, ansi_);
    return ansi_;
}

// null for an empty cell, else the number the text reads as (with the user's decimal separator),
// written back as a plain literal.
void RowStatements::append_number(int row, const ImportColumn& c) {
    const std::string& t = text(row, c.col);
    // An empty text, from an empty cell or one of blanks only, becomes null, not zero.
    if (t.empty()) {
        statement_ += "null";
        return;
    }
    const std::optional<double> number = parse_number(t);
    // A text that does not parse, or that parses to an infinity or NaN, is refused here with the
    // cell's place, before the local SQL ever sees it.
    if (!number || !std::isfinite(*number))
        throw ImportFailure(place(row, c) +
                            fill_in(import_text::kNotANumber, {CodePage::to_utf16(t, code_page_)}));
    // The shortest text that reads back as the same number; 32 bytes hold any double.
    char buffer[32];
    // std::to_chars with no format writes the shortest text that reads back as the same double and
    // uses no locale, so a cell reading 2.50 goes as 2.5 whatever the user's decimal separator.
    statement_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, *number).ptr);
}

// null for an empty cell, else the date of its value (a date cell) or of its text (anything else)
// as 'mm/dd/yyyy'.
void RowStatements::append_date(int row, const ImportColumn& c) {
    const Variant value = excel_.CellValue(row, c.col);
    std::optional<CivilDate> date;
    // A DateTime value outside the showable years leaves date empty and so writes null, while a
    // text outside them is refused below.
    if (value.kind() == Variant::Kind::DateTime) {
        // By the value itself: its text may show the year with two digits only.
        if (is_showable_date(value.to_double())) date = date_part(value.to_double());
    } else if (const std::string& t = text_of(value); !t.empty()) {
        // Any other kind of value, a number included, is read through its trimmed text with the
        // user's short date format.
        const auto serial = parse_date_time(t, date_format_);
        if (!serial || !is_showable_date(*serial))
            throw ImportFailure(place(row, c) + fill_in(import_text::kNotADate,
                                                        {CodePage::to_utf16(t, code_page_)}));
        date = date_part(*serial);
    }
    if (!date) {
        statement_ += "null";
        return;
    }
    statement_ += '\'';
    // kStatementDate writes month/day/four-digit year, a form the local SQL's date literal reads
    // back without widening a two-digit year.
    statement_ += format_date(kStatementDate, *date);
    statement_ += '\'';
}

std::u16string RowStatements::place(int row, const ImportColumn& c) const {
    return cell_place_text(row, c.col, c.field_name, code_page_);
}

/*
 * Executes the two kinds of statement an import run sends, create table and INSERT INTO, against
 * dBase III table files. execute sorts a statement by its kind. create_table checks every field's
 * name and layout and writes an empty table through the DBF builder, while insert fills one record
 * of the table that table_for opens. table_for keeps one table open between inserts, named by
 * open_path_, and close releases it, as create_table does first. Every refusal is a LocalSqlError;
 * an insert's refusal carries the problem and the index of the value, which RowStatements::refusal
 * turns into the user's words.
 */
#include "batch/local_sql.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "batch/common_lib.h"
#include "batch/mapping_check.h"
#include "dbf/dbf_builder.h"
#include "dbf/dbf_table_file.h"
#include "platform/code_page.h"
#include "platform/date_time.h"
#include "platform/regional_settings.h"
#include "platform/text_case.h"

namespace fs = std::filesystem;

namespace {

// Two-digit years mean 1930 to 2029.
constexpr int kTwoDigitYearPivot = 30;

// Paths in messages are quoted and passed through message_text like every other piece of statement
// text.
std::string message_path(std::string_view statement_path) {
    return "\"" + message_text(statement_path) + "\"";
}

// A whole number written with digits only; nothing for any other text.
std::optional<int> digits_value(std::string_view text) {
    int value = 0;
    // Nine digits at most, so value * 10 cannot overflow an int; an empty text, a sign or any
    // other character gives nothing.
    if (text.empty() || text.size() > 9) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The field as it would be written in a create table statement, for messages; width and decimals
// are shown as given, not as numbers.
std::string field_text(const SqlFieldDefinition& f) {
    const std::string name = message_text(f.name);
    switch (f.type) {
        case SqlFieldType::character:
            return name + " char(" + message_text(f.width) + ")";
        case SqlFieldType::numeric:
            return name + " numeric(" + message_text(f.width) + ", " + message_text(f.decimals) +
                   ")";
        case SqlFieldType::date:
            break;
    }
    return name + " date";
}

// A field checked for creation: the builder's type letter, width and decimals.
struct FieldLayout {
    char type = 'C';
    int width = 0;
    int decimals = 0;
};

FieldLayout checked_layout(const SqlFieldDefinition& f) {
    const auto fail = [&](const std::string& why) {
        return LocalSqlError("create table: field " + field_text(f) + ": " + why);
    };
    // A date field's layout is fixed at width 8 with no decimals, whatever the statement gave.
    if (f.type == SqlFieldType::date) return {'D', 8, 0};
    const auto width = digits_value(f.width);
    if (f.type == SqlFieldType::character) {
        if (!width || *width < 1 || *width > kMaxCharacterWidth)
            throw fail("the width of a char field is a number from 1 to 254");
        return {'C', *width, 0};
    }
    if (!width || *width < 1 || *width > kMaxNumericWidth)
        throw fail("the width of a numeric field is a number from 1 to 20");
    // Decimals are read for numeric fields only; an empty decimals text fails digits_value and is
    // refused.
    const auto decimals = digits_value(f.decimals);
    if (!decimals || *decimals > kMaxNumericDecimals)
        throw fail("the decimals of a numeric field are a number from 0 to 18");
    // Room for a digit or the sign before the decimal point, and the point itself.
    if (*decimals > 0 && *decimals > *width - 2)
        throw fail("a numeric field with decimals must be at least 2 wider than its decimals");
    // For example numeric(10, 2) passes because 2 is not above 8, numeric(3, 2) is refused because
    // 2 is above 1, and numeric(1, 0) passes because it needs no decimal point.
    return {'N', *width, *decimals};
}

// The number a bare literal of an INSERT stands for: an optional sign, digits with at most one
// ".", an optional exponent.
std::optional<double> number_literal(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() ||
        !((digits.front() >= '0' && digits.front() <= '9') || digits.front() == '.'))
        return std::nullopt;
    // from_chars takes no "+" sign and no "inf" or "nan" here, since a digit or "." comes first.
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Anything left over, such as a second "." or a trailing space, makes the literal no number,
    // as does a value outside the range of double.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // The sign is applied to the parsed magnitude: "-2.5" parses "2.5" and returns -2.5.
    return text.front() == '-' ? -value : value;
}

// "month/day/year" with two- or four-digit years.
std::optional<CivilDate> date_literal(std::string_view text) {
    CivilDate date;
    // The three parts are read in month, day, year order, through these pointers, into date.
    int* const parts[] = {&date.month, &date.day, &date.year};
    std::size_t year_digits = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
            ++digits;
        const auto value = digits_value(text.substr(0, digits));
        // Month and day take at most two digits and the year at most four; year_digits ends
        // holding the digit count of the last part read, the year.
        const std::size_t longest = k == 2 ? 4 : 2;
        if (!value || digits > longest) return std::nullopt;
        *parts[k] = *value;
        year_digits = digits;
        text.remove_prefix(digits);
        if (k < 2) {
            if (text.empty() || text.front() != '/') return std::nullopt;
            text.remove_prefix(1);
        }
    }
    // Anything after the year, or a year of one or three digits, is refused.
    if (!text.empty() || (year_digits != 2 && year_digits != 4)) return std::nullopt;
    // With the pivot 30, "29" becomes 2029 and "30" becomes 1930.
    if (year_digits == 2) date.year += date.year < kTwoDigitYearPivot ? 2000 : 1900;
    // The parts are checked together only after the year has been widened, so is_valid_date always
    // sees the full year.
    if (!is_valid_date(date)) return std::nullopt;
    return date;
}

}  // namespace

std::string sql_table_file_name(std::string_view statement_path) {
    // The statement's path is in the ANSI code page; it is trimmed and converted to UTF-8 before
    // the table's extension is applied, so create table and INSERT INTO with the same path text
    // name the same file.
    const std::string path =
        CodePage::to_utf8(trim_text(statement_path), regional_settings().ansi_code_page);
    return table_path_with_extension(path);
}

LocalSql::LocalSql() = default;

LocalSql::~LocalSql() {
    try {
        close();
    } catch (const std::exception&) {
        // Nothing to report to from a destructor; close() reports it to callers that ask.
    }
}

void LocalSql::execute(std::string_view statement) {
    // The statement's kind alone picks the handler; any other statement is refused with at most
    // its first 60 bytes shown in the message.
    switch (sql_statement_kind(statement)) {
        case SqlStatementKind::create_table:
            create_table(statement);
            return;
        case SqlStatementKind::insert:
            insert(statement);
            return;
        case SqlStatementKind::other:
            break;
    }
    throw LocalSqlError("only create table and INSERT INTO statements are accepted, not '" +
                        message_text(statement.substr(0, 60)) + "'");
}

void LocalSql::close() {
    // open_path_ is cleared and table_ emptied before the file is closed, so if that close throws
    // the object already holds no table and the destructor does not close it again.
    open_path_.clear();
    if (!table_) return;
    std::unique_ptr<DbfTableFile> table = std::move(table_);
    table->close();
}

void LocalSql::create_table(std::string_view statement) {
    parse_create_table(statement, create_);
    if (trim_text(create_.path).empty())
        throw LocalSqlError("create table: the table path is empty");
    // Any table an earlier INSERT left open is closed first, since it could be the very file about
    // to be created.
    close();
    const std::string file = sql_table_file_name(create_.path);
    std::error_code ec;
    // An empty file holds nothing to lose: it is where a caller wants the table (a new file it
    // made for it); anything else at the path stays.
    const fs::file_status status = fs::symlink_status(file, ec);
    // symlink_status does not follow a link, so a link at the path counts as an existing file that
    // is not empty and is refused; a file whose size cannot be read is refused the same way.
    const bool empty_file = fs::is_regular_file(status) && fs::file_size(file, ec) == 0 && !ec;
    if (fs::exists(status) && !empty_file)
        throw LocalSqlError("create table " + message_path(create_.path) + ": the file " + file +
                            " exists already");

    const int code_page = regional_settings().ansi_code_page;
    std::vector<FieldLayout> layouts;
    std::vector<std::string> upper_names;
    for (const SqlFieldDefinition& f : create_.fields) {
        if (!is_field_name(f.name, code_page))
            throw LocalSqlError("create table: '" + message_text(f.name) +
                                "' cannot be a field name (1 to 10 bytes of letters, digits and "
                                "_, beginning with a letter)");
        // Names are compared in upper case in the ANSI code page, so NAME and name are the same
        // field and the second one is refused.
        std::string upper = ansi_upper(f.name, code_page);
        if (std::find(upper_names.begin(), upper_names.end(), upper) != upper_names.end())
            throw LocalSqlError("create table: the field name " + message_text(f.name) +
                                " is given twice");
        upper_names.push_back(std::move(upper));
        // Every field is checked before anything is written, so a bad field leaves the path as it
        // was.
        layouts.push_back(checked_layout(f));
    }

    try {
        std::unique_ptr<DbfBuilder> builder = make_dbf_builder(TDBFTypes::DBaseIII, file);
        for (std::size_t i = 0; i < layouts.size(); ++i)
            builder->AddField(create_.fields[i].name, layouts[i].type, layouts[i].width,
                              layouts[i].decimals);
        builder->WriteTable();
    } catch (...) {
        // A table half written is no table: nothing of it stays (an empty file given is emptied
        // again, not removed: it is its owner's).
        if (empty_file)
            fs::resize_file(file, 0, ec);
        else
            fs::remove(file, ec);
        throw;
    }
}

DbfTableFile& LocalSql::table_for(std::string_view statement_path) {
    // The open table is reused only when the path text matches exactly; another spelling of the
    // same file closes it and opens it again.
    if (table_ && open_path_ == statement_path) return *table_;
    close();
    if (trim_text(statement_path).empty())
        throw LocalSqlError("INSERT INTO: the table path is empty");
    // The table is opened with shared false and read_write true, and stays open between inserts
    // until close or a statement naming another path.
    auto table = std::make_unique<DbfTableFile>(sql_table_file_name(statement_path), "",
                                                /*shared=*/false, /*read_write=*/true);
    // A field type INSERT INTO cannot fill is refused before the table is kept, so the file just
    // opened is dropped and no table stays open.
    for (const DbfField& f : table->fields()) {
        if (f.type != 'C' && f.type != 'N' && f.type != 'F' && f.type != 'D')
            throw LocalSqlError("INSERT INTO " + message_path(statement_path) + ": field " +
                                message_text(f.name) + " has the type " + std::string(1, f.type) +
                                ", which INSERT INTO does not fill");
    }
    table_ = std::move(table);
    open_path_ = statement_path;
    return *table_;
}

void LocalSql::insert(std::string_view statement) {
    parse_insert(statement, insert_);
    DbfTableFile& table = table_for(insert_.path);
    const std::vector<DbfField>& fields = table.fields();
    // There is no column list: values go to fields in the table's order, so their count must match
    // exactly.
    if (insert_.values.size() != fields.size())
        throw LocalSqlError("INSERT INTO " + message_path(insert_.path) + ": " +
                            std::to_string(insert_.values.size()) + " values for the " +
                            std::to_string(fields.size()) + " fields of the table");

    // Every field of the record is written before anything goes to the file, so a rejected value
    // leaves the table as it was.
    std::span<std::uint8_t> record = table.buffer();
    std::array<char, 640> number_buffer{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const DbfField& f = fields[i];
        const SqlValue& value = insert_.values[i];
        // The error carries the problem kind and the value's index i, by which
        // RowStatements::refusal finds the column.
        const auto fail = [&](LocalSqlError::Value problem, const std::string& why) {
            char type[32];
            if (f.type == 'D') {
                std::snprintf(type, sizeof type, "date");
            } else if (f.type == 'C') {
                std::snprintf(type, sizeof type, "char(%d)", f.width);
            } else {
                std::snprintf(type, sizeof type, "numeric(%d, %d)", f.width, f.decimals);
            }
            return LocalSqlError("INSERT INTO " + message_path(insert_.path) + ": field " +
                                     message_text(f.name) + " " + type + " cannot take " +
                                     value_for_message(value) + ": " + why,
                                 problem, i);
        };
        const auto out =
            record.subspan(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width));
        std::string_view text;
        // A null leaves text empty, so below the field is filled with blanks whatever its type.
        if (value.kind == SqlValue::Kind::null) {
            // no value: blanks
        } else if (f.type == 'C') {
            if (value.kind != SqlValue::Kind::text)
                throw fail(LocalSqlError::Value::wrong_kind, "a text goes in quotes");
            // The length checked is the unquoted size, the same count of bytes that is then
            // copied.
            const std::size_t size = unquoted_size(value.text);
            if (size > out.size())
                throw fail(LocalSqlError::Value::too_long,
                           std::to_string(size) + " bytes are too long");
            scratch_.resize(size);
            copy_unquoted(value.text, scratch_);
            text = scratch_;
        } else if (f.type == 'D') {
            if (value.kind != SqlValue::Kind::text)
                throw fail(LocalSqlError::Value::wrong_kind, "a date goes in quotes");
            scratch_.resize(unquoted_size(value.text));
            copy_unquoted(value.text, scratch_);
            // A date of only blanks inside the quotes stays empty and is written as blanks, like a
            // null.
            const std::string_view date_text = trim_text(scratch_);
            if (!date_text.empty()) {
                const auto date = date_literal(date_text);
                if (!date)
                    throw fail(LocalSqlError::Value::not_a_date, "not a date as month/day/year");
                scratch_ = dbf_date_text(*date);
                text = scratch_;
            }
        } else {
            if (value.kind != SqlValue::Kind::number)
                throw fail(LocalSqlError::Value::wrong_kind, "a number goes without quotes");
            const auto number = number_literal(value.text);
            if (!number) throw fail(LocalSqlError::Value::not_a_number, "not a number");
            // The width is tested on the text format_dbf_number writes with the field's decimals,
            // not on the literal as given.
            text = format_dbf_number(*number, f.decimals, number_buffer);
            // A negative number that rounds to zero is written without its sign.
            if (text.find_first_not_of("-0.") == std::string_view::npos && text.front() == '-')
                text.remove_prefix(1);
            // After the sign test above, "-0.00" goes as "0.00" while "-0.01" keeps its sign,
            // since its 1 is not among the characters tested.
            if (text.empty() || text.size() > out.size())
                throw fail(LocalSqlError::Value::too_wide, "the number does not fit the field");
        }
        // Every byte of the field is set to blanks first; texts and dates go at its left, numbers
        // at its right, so a 4-byte value in a width-6 field leaves 2 blanks after a text and
        // before a number.
        const std::size_t pad = out.size() - text.size();
        const bool left = f.type == 'C' || f.type == 'D';
        std::fill(out.begin(), out.end(), static_cast<std::uint8_t>(' '));
        std::copy(text.begin(), text.end(),
                  out.begin() + static_cast<std::ptrdiff_t>(left ? 0 : pad));
    }
    // The record goes to the file only here, once the loop has accepted the last field.
    table.append_record();
}

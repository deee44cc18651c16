// The two statements of local SQL the batch converter sends, read from their text (bytes of the
// ANSI code page): create table "path" (NAME char(n), PRICE numeric(p, s), BORN date, ...) and
// INSERT INTO "path" VALUES ('text', 12.5, null, '03/01/2005', ...). Keywords are read in any
// letter case; blanks may stand between all parts. The parts found are views into the text.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A statement that cannot be read or that asks for something not done; the message says what. A
// value of an INSERT that its field does not take also says which field and what is wrong, so
// that a caller can tell its user in its own words.
class LocalSqlError : public std::runtime_error {
public:
    enum class Value { none, wrong_kind, too_long, not_a_number, too_wide, not_a_date };
    explicit LocalSqlError(const std::string& message) : std::runtime_error(message) {}
    LocalSqlError(const std::string& message, Value problem, std::size_t field)
        : std::runtime_error(message), problem_(problem), field_(field) {}
    // What is wrong with the value; none when the statement itself is refused.
    Value value_problem() const { return problem_; }
    // The 0-based position of the value's field in the table.
    std::size_t field() const { return field_; }

private:
    Value problem_ = Value::none;
    std::size_t field_ = 0;
};

enum class SqlStatementKind { create_table, insert, other };

// What kind of statement the text is, by its first words.
SqlStatementKind sql_statement_kind(std::string_view statement);

enum class SqlFieldType { character, numeric, date };

struct SqlFieldDefinition {
    std::string_view name;  // as written, unchecked
    SqlFieldType type = SqlFieldType::character;
    std::string_view width;     // the n of char(n) or the p of numeric(p, s), unchecked
    std::string_view decimals;  // the s of numeric(p, s), unchecked
};

struct CreateTableStatement {
    std::string_view path;
    std::vector<SqlFieldDefinition> fields;
};

// A value of an INSERT: a quoted text (`text` as it stands between the quotes, quotes inside
// still doubled), a bare number literal as written, or null.
struct SqlValue {
    enum class Kind { text, number, null };
    Kind kind = Kind::null;
    std::string_view text;
};

struct InsertStatement {
    std::string_view path;
    std::vector<SqlValue> values;
};

// Reads a create table statement; LocalSqlError for any other text. A field whose type is not
// char(n), numeric(p, s) or date is an error naming it.
void parse_create_table(std::string_view statement, CreateTableStatement& out);
// Reads an INSERT INTO statement into `out` (its vector is reused); LocalSqlError for any other
// text. Bare values are taken as numbers here and checked when stored.
void parse_insert(std::string_view statement, InsertStatement& out);

// The length of a quoted text (as SqlValue holds it) once its doubled quotes are single.
std::size_t unquoted_size(std::string_view quoted_text);
// The quoted text with its doubled quotes made single, into `out` of unquoted_size bytes.
void copy_unquoted(std::string_view quoted_text, std::span<char> out);
// The text of a value as it stood in the statement (quotes included), cut to a readable length,
// in UTF-8 for a message.
std::string value_for_message(const SqlValue& value);

/*
 * Parses the two statement forms of the local SQL into CreateTableStatement and InsertStatement
 * without executing anything. A Cursor walks the statement left to right, skipping blanks before
 * each token and moving past a token only when it matches. parse_create_table takes the quoted
 * path and cuts the field list apart with split_definitions and parse_definition, while
 * parse_insert reads the values one by one. Widths, decimals and number values stay text for the
 * caller to convert, and text values keep their doubled quotes until unquoted_size and
 * copy_unquoted take them out.
 */
#include "batch/sql_statement.h"

#include <algorithm>

#include "batch/common_lib.h"
#include "platform/regional_settings.h"
#include "platform/text_case.h"

namespace {

// A value longer than this is shown cut in messages.
constexpr std::size_t kMessageValueBytes = 60;

// Blanks as trim_text takes them: the blank and the control characters.
bool is_blank(char c) {
    // The unsigned compare keeps bytes of 0x80 and above, such as double-byte characters, from
    // counting as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

// Bytes of 0x80 and above count as word bytes, so a double-byte character never ends a field name
// or keyword run.
bool is_word_byte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           u >= 0x80;
}

std::string quoted(std::string_view ansi) {
    return "'" + message_text(ansi) + "'";
}

// Reads a statement from left to right.
class Cursor {
public:
    // The cursor only views the statement, which must outlive it and every view it hands out.
    explicit Cursor(std::string_view text) : text_(text) {}

    // Blanks are skipped first, so trailing blanks count as the end.
    bool at_end() {
        skip_blanks();
        return pos_ == text_.size();
    }
    // The keyword (lower-case) as a whole word, in any letter case.
    bool keyword(std::string_view word) {
        skip_blanks();
        std::size_t end = pos_;
        while (end < text_.size() && is_word_byte(text_[end]))
            ++end;
        if (!ascii_equal_ignore_case(text_.substr(pos_, end - pos_), word)) return false;
        pos_ = end;
        return true;
    }
    bool punctuation(char c) {
        skip_blanks();
        if (pos_ == text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    // The text between double quotes; false when no double quote stands here.
    bool double_quoted(std::string_view& out, std::string_view statement_name) {
        // out receives a view into the statement, so a parsed path is valid only while the
        // statement text lives.
        if (!punctuation('"')) return false;
        const std::size_t end = text_.find('"', pos_);
        if (end == std::string_view::npos)
            throw LocalSqlError(std::string(statement_name) + ": the table path has no closing \"");
        out = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return true;
    }
    // The text between single quotes, doubled quotes kept; the cursor stands on the opening one.
    std::string_view single_quoted() {
        std::size_t i = pos_ + 1;
        for (;;) {
            const std::size_t quote = text_.find('\'', i);
            // The message shows up to 60 bytes from the opening quote, not the whole statement.
            if (quote == std::string_view::npos)
                throw LocalSqlError("INSERT INTO: a text value has no closing quote: " +
                                    quoted(text_.substr(pos_, kMessageValueBytes)));
            if (quote + 1 < text_.size() && text_[quote + 1] == '\'') {
                i = quote + 2;
                continue;
            }
            const std::string_view inside = text_.substr(pos_ + 1, quote - pos_ - 1);
            pos_ = quote + 1;
            return inside;
        }
    }
    char peek() {
        skip_blanks();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    // Everything up to the next `,` or `)` (or the end), without the blanks around it.
    std::string_view bare() {
        std::size_t end = pos_;
        while (end < text_.size() && text_[end] != ',' && text_[end] != ')')
            ++end;
        const std::string_view value = text_.substr(pos_, end - pos_);
        pos_ = end;
        return trim_text(value);
    }
    // The rest is returned without skipping blanks.
    std::string_view rest() const { return text_.substr(pos_); }

private:
    void skip_blanks() {
        while (pos_ < text_.size() && is_blank(text_[pos_]))
            ++pos_;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// The field definitions of a create table's list, split at the commas outside parentheses.
std::vector<std::string_view> split_definitions(std::string_view list) {
    // depth keeps the comma of numeric(10, 2) inside one definition; an empty part, as after a
    // trailing comma, is kept for the caller to refuse.
    std::vector<std::string_view> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == '(') ++depth;
        if (list[i] == ')') --depth;
        if (list[i] == ',' && depth == 0) {
            parts.push_back(trim_text(list.substr(start, i - start)));
            start = i + 1;
        }
    }
    parts.push_back(trim_text(list.substr(start)));
    return parts;
}

// The word that ends the text (after blanks), and the text before it.
std::string_view last_word(std::string_view& text) {
    // For "NAME char" the word is "char" and text becomes "NAME"; when text ends in a non-word
    // byte the word is empty, and the caller refuses that type.
    text = trim_text(text);
    std::size_t start = text.size();
    while (start > 0 && is_word_byte(text[start - 1]))
        --start;
    const std::string_view word = text.substr(start);
    text = trim_text(text.substr(0, start));
    return word;
}

SqlFieldDefinition parse_definition(std::string_view definition) {
    SqlFieldDefinition field;
    std::string_view rest = definition;
    std::string_view arguments;
    bool has_arguments = false;
    // Arguments are whatever lies between the last "(" and the closing ")": for "PRICE numeric(10,
    // 2)" they are "10, 2", and rest becomes "PRICE numeric".
    if (!rest.empty() && rest.back() == ')') {
        const std::size_t open = rest.rfind('(');
        if (open == std::string_view::npos)
            throw LocalSqlError("create table: the field definition " + quoted(definition) +
                                " has a ) without its (");
        arguments = rest.substr(open + 1, rest.size() - open - 2);
        rest = rest.substr(0, open);
        has_arguments = true;
    }
    const std::string_view type = last_word(rest);
    // The name is everything before the type, trimmed, so it may hold blanks; it is not checked
    // here.
    field.name = rest;
    if (field.name.empty())
        throw LocalSqlError("create table: the field definition " + quoted(definition) +
                            " has no field name before its type");
    // The shown type is the definition after the name's length, which is the type with its
    // arguments.
    const auto bad_type = [&] {
        return LocalSqlError(
            "create table: field " + message_text(field.name) + " has the type " +
            quoted(trim_text(definition.substr(std::min(field.name.size(), definition.size())))) +
            "; a field is char(n), numeric(p, s) or date");
    };
    if (ascii_equal_ignore_case(type, "char") && has_arguments) {
        field.type = SqlFieldType::character;
        field.width = trim_text(arguments);
        // char takes exactly one argument, and a width is kept as text, checked only by the
        // caller.
        if (field.width.find(',') != std::string_view::npos) throw bad_type();
    } else if (ascii_equal_ignore_case(type, "numeric") && has_arguments) {
        field.type = SqlFieldType::numeric;
        const std::size_t comma = arguments.find(',');
        // numeric needs a comma; the decimals are everything after the first comma.
        if (comma == std::string_view::npos) throw bad_type();
        field.width = trim_text(arguments.substr(0, comma));
        field.decimals = trim_text(arguments.substr(comma + 1));
    } else if (ascii_equal_ignore_case(type, "date") && !has_arguments) {
        field.type = SqlFieldType::date;
    } else {
        throw bad_type();
    }
    return field;
}

}  // namespace

SqlStatementKind sql_statement_kind(std::string_view statement) {
    // Each form gets a fresh cursor because a failed keyword may leave the first one past blanks;
    // only the first two words decide the kind, and the rest is not looked at.
    Cursor create(statement);
    if (create.keyword("create") && create.keyword("table")) return SqlStatementKind::create_table;
    Cursor insert(statement);
    if (insert.keyword("insert") && insert.keyword("into")) return SqlStatementKind::insert;
    return SqlStatementKind::other;
}

void parse_create_table(std::string_view statement, CreateTableStatement& out) {
    Cursor in(statement);
    if (!in.keyword("create") || !in.keyword("table"))
        throw LocalSqlError("not a create table statement");
    if (!in.double_quoted(out.path, "create table"))
        throw LocalSqlError("create table: the table path in double quotes must follow");
    if (!in.punctuation('('))
        throw LocalSqlError(
            "create table: the field list in parentheses must follow the path "
            "(no field given?)");
    // The field list's ")" must be the last non-blank byte of the statement, so nothing may follow
    // it.
    std::string_view list = trim_text(in.rest());
    if (list.empty() || list.back() != ')')
        throw LocalSqlError("create table: the field list does not end with )");
    list = trim_text(list.substr(0, list.size() - 1));
    if (list.empty()) throw LocalSqlError("create table: the field list is empty");
    // out is filled as it goes, so after a throw it may hold part of the statement and must not be
    // used.
    out.fields.clear();
    for (std::string_view definition : split_definitions(list)) {
        if (definition.empty())
            throw LocalSqlError("create table: an empty field definition in " +
                                quoted(list.substr(0, kMessageValueBytes)));
        out.fields.push_back(parse_definition(definition));
    }
}

void parse_insert(std::string_view statement, InsertStatement& out) {
    Cursor in(statement);
    if (!in.keyword("insert") || !in.keyword("into"))
        throw LocalSqlError("not an INSERT INTO statement");
    if (!in.double_quoted(out.path, "INSERT INTO"))
        throw LocalSqlError("INSERT INTO: the table path in double quotes must follow");
    if (!in.keyword("values") || !in.punctuation('('))
        throw LocalSqlError(
            "INSERT INTO: VALUES and the values in parentheses must follow the "
            "path");
    out.values.clear();
    do {
        SqlValue value;
        // peek has skipped the blanks, so single_quoted starts on the opening quote.
        if (in.peek() == '\'') {
            value.kind = SqlValue::Kind::text;
            value.text = in.single_quoted();
        } else {
            value.text = in.bare();
            // An empty bare value, as in (1,,2) or (), is reported with its 1-based position.
            if (value.text.empty())
                throw LocalSqlError("INSERT INTO: value " + std::to_string(out.values.size() + 1) +
                                    " is missing");
            // "null" in any letter case is the null value; anything else bare is taken as a number
            // without checking its digits here.
            value.kind = ascii_equal_ignore_case(value.text, "null") ? SqlValue::Kind::null
                                                                     : SqlValue::Kind::number;
        }
        out.values.push_back(value);
    } while (in.punctuation(','));
    // A text value followed by something else, such as 'a' b, stops here, since neither "," nor
    // ")" follows it.
    if (!in.punctuation(')'))
        throw LocalSqlError("INSERT INTO: value " + std::to_string(out.values.size()) +
                            " is followed by " + quoted(in.rest().substr(0, kMessageValueBytes)) +
                            " instead of , or )");
    if (!in.at_end())
        throw LocalSqlError("INSERT INTO: " + quoted(in.rest().substr(0, kMessageValueBytes)) +
                            " follows the values");
}

std::size_t unquoted_size(std::string_view quoted_text) {
    // Each quote found is the first of a doubled pair, so the search goes on two bytes after it:
    // "it''s" has 5 bytes and one pair, giving 4.
    std::size_t quotes = 0;
    for (std::size_t at = quoted_text.find('\''); at != std::string_view::npos;
         at = quoted_text.find('\'', at + 2))
        ++quotes;
    return quoted_text.size() - quotes;
}

// The text must have every quote doubled, as single_quoted returns it, and out must hold at least
// unquoted_size bytes, since the copy is not bounded.
void copy_unquoted(std::string_view quoted_text, std::span<char> out) {
    auto to = out.begin();
    for (;;) {
        const std::size_t quote = quoted_text.find('\'');
        const std::string_view run =
            quoted_text.substr(0, quote == std::string_view::npos ? quoted_text.size() : quote + 1);
        // Each run ends with the first quote of a pair: "it''s" copies "it'", then "s", giving
        // "it's".
        to = std::copy(run.begin(), run.end(), to);
        if (quote == std::string_view::npos) return;
        quoted_text.remove_prefix(quote + 2);  // the second quote of the pair is dropped
    }
}

std::string value_for_message(const SqlValue& value) {
    // The value is cut to 60 bytes in the machine's ANSI code page, and "..." marks a cut; a text
    // value is shown in single quotes with its doubled quotes as written.
    const int code_page = regional_settings().ansi_code_page;
    const std::string_view shown = ansi_prefix(value.text, kMessageValueBytes, code_page);
    const std::string cut = shown.size() < value.text.size() ? "..." : "";
    if (value.kind == SqlValue::Kind::text) return "'" + message_text(shown) + cut + "'";
    return message_text(shown) + cut;
}

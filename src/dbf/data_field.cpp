// Field: the typed reads and writes of a dataset column and the conversions between its value
// type and text, numbers, Booleans and dates.
#include "dbf/data_set.h"
#include "dbf/quarry_error.h"
#include "platform/code_page.h"
#include "platform/date_time.h"
#include "platform/number_text.h"
#include "platform/regional_settings.h"
#include "platform/text_case.h"
#include "platform/variant_text.h"

namespace {

// UTF-16 to the ANSI code page of the regional settings.
std::string ansi_text(const std::u16string& text) {
    return CodePage::from_utf16(text, regional_settings().ansi_code_page);
}

std::string ansi_number_text(double value) {
    return ansi_text(number_text(value));
}

std::string ansi_date_time_text(double value) {
    return ansi_text(date_time_text(value));
}

// The text is the pattern's only argument.
[[noreturn]] void convert_error(std::string_view pattern, std::string_view text) {
    throw EConvertError(quarry_message(pattern, {text}));
}

double parse_float(std::string_view text) {
    auto value = parse_number(text);
    if (!value) convert_error(database_text::kNotFloat, text);
    return *value;
}

std::int64_t parse_integer(std::string_view text) {
    auto value = parse_integer_text(text);
    if (!value) convert_error(database_text::kNotInteger, text);
    return *value;
}

double parse_date_value(std::string_view text) {
    auto date = parse_date(text, regional_settings().short_date_format);
    if (!date) convert_error(database_text::kNotDate, text);
    // The date becomes its day count as a double, with no time of day.
    return static_cast<double>(days_from_civil(*date));
}

bool is_integer_type(FieldType type) {
    return type == FieldType::small_integer || type == FieldType::integer ||
           type == FieldType::large_integer;
}

bool is_number_type(FieldType type) {
    return type == FieldType::floating || type == FieldType::currency;
}

bool is_date_type(FieldType type) {
    return type == FieldType::date || type == FieldType::date_time;
}

// Whether text is a prefix of whole, ignoring case; the empty text is no prefix here.
bool prefix_ignoring_case(std::string_view text, std::string_view whole) {
    // Example: "t", "TR" and "true" are prefixes of "True"; "truex" is too long and "" is
    // excluded.
    return !text.empty() && text.size() <= whole.size() &&
           ansi_equal_ignore_case(text, whole.substr(0, text.size()),
                                  regional_settings().ansi_code_page);
}

}  // namespace

Field::Field(DataSet& data_set, FieldDef def, int index)
    : data_set_(&data_set), def_(std::move(def)), index_(index) {}

// False means null; the dataset fills data.
bool Field::read(FieldData& data) const {
    return data_set_->get_field_data(*this, data);
}

void Field::write(const FieldData* data) {
    data_set_->write_field(*this, data);
}

void Field::access_error(std::string_view type_name) const {
    raise_database(database_text::kFieldAccess, {def_.name, type_name});
}

bool Field::IsNull() const {
    FieldData data;
    return !read(data);
}

std::string Field::AsString() const {
    FieldData data;
    // Null gives empty text for every type.
    if (!read(data)) return {};
    switch (def_.type) {
        case FieldType::string:
        case FieldType::memo:
        case FieldType::blob:
            // Reads translate with direction false and writes (SetAsString) with true; DataSet's
            // own Translate returns the text unchanged.
            return Transliterate() ? data_set_->Translate(data.text, false) : data.text;
        case FieldType::small_integer:
        case FieldType::integer:
        case FieldType::large_integer:
            return std::to_string(data.integer);
        case FieldType::floating:
        case FieldType::currency:
            return ansi_number_text(data.number);
        case FieldType::boolean:
            // Fixed English words, whatever the regional settings.
            return data.logical ? "True" : "False";
        case FieldType::date:
        case FieldType::date_time:
            return ansi_date_time_text(data.number);
    }
    return {};
}

std::string Field::DisplayText() const {
    // Memo and blob contents are never shown: lower-case marker when null, upper-case when there
    // is data.
    if (def_.type == FieldType::memo) return IsNull() ? "(Memo)" : "(MEMO)";
    if (def_.type == FieldType::blob) return IsNull() ? "(Blob)" : "(BLOB)";
    return AsString();
}

double Field::AsFloat() const {
    // String fields go through text parsing, so bad text throws EConvertError.
    if (def_.type == FieldType::string) return parse_float(AsString());
    FieldData data;
    const bool present = read(data);
    // Dates share the number slot; null reads as 0.
    if (is_number_type(def_.type) || is_date_type(def_.type)) return present ? data.number : 0;
    if (is_integer_type(def_.type)) return present ? static_cast<double>(data.integer) : 0;
    // Boolean, memo and blob fields raise EDatabaseError here.
    access_error("Float");
}

std::int64_t Field::AsInteger() const {
    if (def_.type == FieldType::string) return parse_integer(AsString());
    FieldData data;
    const bool present = read(data);
    if (is_integer_type(def_.type)) return present ? data.integer : 0;
    // Numbers are rounded by round_to_int64, which throws outside int64; date fields are refused,
    // unlike in AsFloat.
    if (is_number_type(def_.type)) return present ? round_to_int64(data.number) : 0;
    access_error("Integer");
}

bool Field::AsBoolean() const {
    if (def_.type == FieldType::string) {
        const std::string text = AsString();
        if (text.empty()) return false;
        const char c = text[0];
        // Only the first character counts: "Yes" and "true" give true, "1" and "No" false.
        return c == 'T' || c == 't' || c == 'Y' || c == 'y';
    }
    if (def_.type != FieldType::boolean) access_error("Boolean");
    FieldData data;
    // A null Boolean reads false.
    return read(data) && data.logical;
}

double Field::AsDateTime() const {
    // String fields are parsed with the regional short date format.
    if (def_.type == FieldType::string) return parse_date_value(AsString());
    if (!is_date_type(def_.type)) access_error("DateTime");
    FieldData data;
    return read(data) ? data.number : 0;
}

void Field::SetAsString(std::string_view text) {
    FieldData data;
    switch (def_.type) {
        case FieldType::string:
        case FieldType::memo:
        case FieldType::blob:
            data.text = Transliterate() ? data_set_->Translate(text, true) : std::string(text);
            break;
        case FieldType::small_integer:
        case FieldType::integer:
        case FieldType::large_integer:
            // Empty text makes the field null rather than zero; the same holds for the other
            // non-text types.
            if (text.empty()) return Clear();
            data.integer = parse_integer(text);
            break;
        case FieldType::floating:
        case FieldType::currency:
            if (text.empty()) return Clear();
            data.number = parse_float(text);
            break;
        case FieldType::boolean:
            if (text.empty()) return Clear();
            // A prefix of True writes true; a prefix of False leaves logical as the fresh
            // FieldData holds it; any other text raises with the text and the field name.
            if (prefix_ignoring_case(text, "True")) {
                data.logical = true;
            } else if (!prefix_ignoring_case(text, "False")) {
                raise_database(database_text::kNotBoolean, {text, def_.name});
            }
            break;
        case FieldType::date:
        case FieldType::date_time:
            if (text.empty()) return Clear();
            data.number = parse_date_value(text);
            break;
    }
    write(&data);
}

void Field::SetAsFloat(double value) {
    // String fields get the regional number text.
    if (def_.type == FieldType::string) return SetAsString(ansi_number_text(value));
    FieldData data;
    if (is_number_type(def_.type) || is_date_type(def_.type)) {
        data.number = value;
    } else if (is_integer_type(def_.type)) {
        // Rounded to nearest; an out-of-range value throws before anything is written.
        data.integer = round_to_int64(value);
    } else {
        access_error("Float");
    }
    write(&data);
}

void Field::SetAsInteger(std::int64_t value) {
    // Date fields are refused here and raise an access error.
    if (def_.type == FieldType::string) return SetAsString(std::to_string(value));
    FieldData data;
    if (is_integer_type(def_.type)) {
        data.integer = value;
    } else if (is_number_type(def_.type)) {
        data.number = static_cast<double>(value);
    } else {
        access_error("Integer");
    }
    write(&data);
}

void Field::SetAsBoolean(bool value) {
    // "T" and "F" are what AsBoolean reads back as true and false.
    if (def_.type == FieldType::string) return SetAsString(value ? "T" : "F");
    if (def_.type != FieldType::boolean) access_error("Boolean");
    FieldData data;
    data.logical = value;
    write(&data);
}

void Field::SetAsDateTime(double value) {
    if (def_.type == FieldType::string) return SetAsString(ansi_date_time_text(value));
    if (!is_date_type(def_.type)) access_error("DateTime");
    FieldData data;
    data.number = value;
    write(&data);
}

void Field::Clear() {
    // A null data pointer marks the field null; write_field then sets modified and notifies.
    write(nullptr);
}

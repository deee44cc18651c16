// DbfFieldAccess: the field layer of the table handler. Finds fields by name, reads the fields of
// the current buffer as raw text, display text, number, logical and date, writes them raw (as
// given, cut to the width) or typed (converted by field type), blanks a record, and deletes and
// recalls the current record. Field numbers count from 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_table_file.h"

class DbfFieldAccess : public DbfTableFile {
public:
    DbfFieldAccess(const std::string& path, const std::string& key, bool shared, bool read_write);

    // Also clears the field-changed marks.
    void go_to_record(std::int64_t record) override;

    int field_count() const { return static_cast<int>(fields().size()); }
    // The number of the first field whose name equals the given one ignoring case (trailing
    // blanks count); "There is no field name %s" (path->name) when none does.
    int find_field(std::string_view name) const;
    const DbfField& field(int number) const;
    std::string field_name(int number) const { return field(number).name; }
    char field_type(int number) const { return field(number).type; }
    // Full width (a C field's includes its high byte).
    int field_width(int number) const { return field(number).width; }
    // 0 for a C field.
    int field_decimals(int number) const { return field(number).decimals; }
    int field_offset(int number) const { return field(number).offset; }
    bool field_changed(int number) const;
    bool deletion_changed() const { return changed_[0] != 0; }

    // The current buffer becomes a new blank record: blanks, the formatted 0 in N and F fields,
    // binary zero in the binary fields of a version 0x30 table. "numeric value too big in field
    // %s" when a formatted 0 does not fit.
    void blank_record();

    // The field's bytes, width characters, unchanged.
    std::string raw_text(int number) const;
    std::string raw_text(std::string_view name) const { return raw_text(find_field(name)); }
    // The text into the field, unconverted and unchecked: left-justified in C, D and L fields,
    // right-justified in all others, cut to the width; the empty text leaves all blanks.
    void put_raw(int number, std::string_view text);
    void put_raw(std::string_view name, std::string_view text) { put_raw(find_field(name), text); }
    // The text converted by the field type (numbers with the locale's decimal separator, dates
    // as eight digits or in the locale's short date format, logicals by their first letter,
    // memo text into the memo file); raw for other types.
    void put_typed(int number, std::string_view text);
    void put_typed(std::string_view name, std::string_view text) {
        put_typed(find_field(name), text);
    }

    // Trailing blanks removed, then by type (numbers also without leading blanks, dates in the
    // locale's short date format, memo content from the memo file).
    std::string display_text(int number);
    std::string display_text(std::string_view name) { return display_text(find_field(name)); }

    // The field as a number ("." as decimal separator); "Invalid numeric value in field %s".
    double read_number(int number) const;
    double read_number(std::string_view name) const;
    // A number into an N, F, M, B or G field (and I, T, Y in version 0x30 tables), formatted with
    // the field's decimals: "Field %s is the incorrect type", "numeric value too big in field %s".
    void write_number(int number, double value);
    void write_number(std::string_view name, double value);

    bool read_logical(int number) const;
    bool read_logical(std::string_view name) const;
    // "T" or "F" into an L field; "Invalid Logical value for field %s" for any other field.
    void write_logical(int number, bool value);
    void write_logical(std::string_view name, bool value);

    // The Julian day number of the field's date (0 for none); "Invalid date in field %s".
    std::int64_t read_date(int number) const;
    std::int64_t read_date(std::string_view name) const;
    // A Julian day number into a D field (0 writes no date); false, changing nothing, for any
    // other field; "Invalid Date value for field %s" for -1 or a day outside years 1..9999.
    bool write_date(int number, std::int64_t julian);
    bool write_date(std::string_view name, std::int64_t julian);

    // The memo block number a field refers to (0 for none).
    std::uint32_t memo_block(int number) const;
    // The memo content of the field (empty without a block).
    std::string memo_text(int number);
    // Stores the content in the memo file and the new block number in the field (the empty
    // content clears the field).
    void put_memo(int number, std::string_view content);

    // Sets ("*") or clears the deletion flag of the current record and rewrites it; nothing when
    // the flag already has that value. EQuarryError when there is no current record.
    void delete_record();
    void recall_record();

private:
    std::span<std::uint8_t> field_bytes(const DbfField& f) {
        return buffer().subspan(static_cast<std::size_t>(f.offset),
                                static_cast<std::size_t>(f.width));
    }
    std::string_view field_view(const DbfField& f) const;
    const DbfField& typed_field(std::string_view name,
                                bool (*accepts)(const DbfField&, std::uint8_t)) const;
    void mark_changed(int number);
    void write_binary(const DbfField& f, double value);
    double read_binary(const DbfField& f) const;
    std::string binary_display(const DbfField& f);
    std::string table_name() const;
    void set_deletion_flag(std::uint8_t flag);

    std::vector<char> changed_;  // [0] the deletion flag, [n] field n
    // A buffer as blank_record leaves it, kept from its first success (for that buffer size).
    std::vector<std::uint8_t> blank_image_;
};

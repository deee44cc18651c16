/*
 * Gives typed access to the fields of the record buffer inherited from DbfTableFile. A field is
 * found by name through find_field or by number through field, which counts from 1. Each reader
 * and writer then takes the field's bytes from buffer() at its offset and width. Stored text is
 * converted with the number and date helpers of dbf_format. Binary fields of version 0x30 tables
 * use little-endian reads and writes, and memo fields hold only a block number in the memo file.
 * Each field write that changes bytes ends in mark_changed, which flags the field in changed_ and
 * the record as a whole; go_to_record clears those flags.
 */
#include "dbf/dbf_field_access.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>

#include "dbf/quarry_error.h"
#include "platform/byte_reader.h"
#include "platform/byte_writer.h"
#include "platform/number_text.h"
#include "platform/regional_settings.h"
#include "platform/text_case.h"

namespace {

// Names longer than this cannot match any field, so find_field skips the search and raises at
// once.
constexpr std::size_t kLongestFieldName = 15;
// 24 × 60 × 60 × 1000; converts between day counts and the millisecond values of binary datetime
// fields.
constexpr double kMillisecondsPerDay = 86400000.0;

// True when every byte is below 0x80; the empty text counts as ASCII.
bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Letters read as true, in either case, both in stored logical fields and in text given to
// put_typed.
bool is_true_letter(char c) {
    return c == 'T' || c == 't' || c == 'Y' || c == 'y' || c == 'J' || c == 'j';
}

// Only these letters read as false directly; put_typed parses text with any other first letter as
// a number.
bool is_false_letter(char c) {
    return c == 'F' || c == 'f' || c == 'N' || c == 'n';
}

// put_raw writes C, D and L fields from the left and right-justifies every other type, so "7" in a
// width-3 N field becomes "  7".
bool left_justified(char type) {
    return type == 'C' || type == 'D' || type == 'L';
}

// Types a number may be written into (and read from by name).
bool accepts_number(const DbfField& f, std::uint8_t version) {
    // Serves write_number and the name-based read_number. The binary types I, T and Y are accepted
    // only in version 0x30 tables and refused in every other version.
    switch (f.type) {
        case 'N':
        case 'F':
        case 'M':
        case 'B':
        case 'G':
            return true;
        case 'I':
        case 'T':
        case 'Y':
            return version == kDbfVersion30;
        default:
            return false;
    }
}

// Passed to typed_field as its check; the version argument is ignored.
bool accepts_logical(const DbfField& f, std::uint8_t) {
    return f.type == 'L';
}
bool accepts_date(const DbfField& f, std::uint8_t) {
    return f.type == 'D';
}

// The locale's short date pattern with a four-digit year.
std::string four_digit_year_pattern() {
    // Each run of y is collapsed, and only the first run becomes yyyy; later runs are dropped. For
    // example, "d/M/yy" becomes "d/M/yyyy".
    const std::string& p = regional_settings().short_date_format;
    std::string out;
    bool year_done = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == 'y') {
            while (i + 1 < p.size() && p[i + 1] == 'y')
                ++i;
            if (!year_done) out += "yyyy";
            year_done = true;
        } else {
            out += p[i];
        }
    }
    return out;
}

std::string number_text(double value, int decimals) {
    // The 640-byte array matches the span size that format_dbf_number requires. That function
    // returns an empty view for a non-finite value or a failed conversion, and this then returns
    // the empty string.
    std::array<char, 640> buffer{};
    return std::string(format_dbf_number(value, decimals, buffer));
}

}  // namespace

DbfFieldAccess::DbfFieldAccess(const std::string& path, const std::string& key, bool shared,
                               bool read_write)
    : DbfTableFile(path, key, shared, read_write), changed_(fields().size() + 1, 0) {}

void DbfFieldAccess::go_to_record(std::int64_t record) {
    DbfTableFile::go_to_record(record);
    // The marks are cleared after the base call so that they describe only edits made since this
    // record was loaded; without this, marks from the previous record would carry over.
    std::fill(changed_.begin(), changed_.end(), 0);
}

int DbfFieldAccess::find_field(std::string_view name) const {
    if (name.size() <= kLongestFieldName) {
        const bool ascii = is_ascii(name);
        std::string upper;
        for (const DbfField& f : fields()) {
            // When both names are pure ASCII, an ASCII case-insensitive compare is enough.
            // Otherwise the given name is upper-cased with the ANSI code page and compared with
            // the upper-cased name stored for the field.
            if (ascii && is_ascii(f.name)) {
                if (ascii_equal_ignore_case(f.name, name)) return f.number;
                continue;
            }
            // upper stays empty until the first comparison that is not pure ASCII, so the
            // conversion is skipped when it is not needed.
            if (upper.empty()) upper = ansi_upper(name, regional_settings().ansi_code_page);
            if (f.upper_name == upper) return f.number;
        }
    }
    // The error argument joins the table path and the name with "->", for example "t.dbf->NAME".
    std::string arg = path() + "->";
    arg.append(name);
    raise_quarry(quarry_text::kNoFieldName, {arg});
}

const DbfField& DbfFieldAccess::field(int number) const {
    // The valid range is 1..field_count(); fields() is zero-based, hence number - 1.
    if (number < 1 || number > field_count())
        raise_quarry(quarry_text::kFieldNumberNotInTable, {std::to_string(number), path()});
    return fields()[static_cast<std::size_t>(number - 1)];
}

bool DbfFieldAccess::field_changed(int number) const {
    // Going through field makes an out-of-range number raise instead of indexing changed_ past its
    // end.
    return changed_[static_cast<std::size_t>(field(number).number)] != 0;
}

void DbfFieldAccess::mark_changed(int number) {
    // Takes a number that has already been checked, and also marks the record as a whole through
    // mark_record_changed.
    changed_[static_cast<std::size_t>(number)] = 1;
    mark_record_changed();
}

std::string_view DbfFieldAccess::field_view(const DbfField& f) const {
    // Views width bytes at the field's offset without copying. Offsets count from the start of the
    // record, where byte 0 is the deletion flag.
    auto b =
        buffer().subspan(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width));
    return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

std::string DbfFieldAccess::table_name() const {
    // The file name without directory or extension, used in the invalid-numeric message: "cust"
    // for "data/cust.dbf".
    return std::filesystem::path(path()).stem().string();
}

const DbfField& DbfFieldAccess::typed_field(std::string_view name,
                                            bool (*accepts)(const DbfField&, std::uint8_t)) const {
    // Looks up the name, then checks the type. The accepts predicate receives the table version
    // because some types exist only in version 0x30 tables.
    const DbfField& f = field(find_field(name));
    if (!accepts(f, version())) raise_quarry(quarry_text::kIncorrectType, {f.name});
    return f;
}

void DbfFieldAccess::blank_record() {
    auto b = buffer();
    // The cached image is reused only when its size matches the current buffer; otherwise it is
    // built and stored.
    if (blank_image_.size() == b.size()) {
        std::copy(blank_image_.begin(), blank_image_.end(), b.begin());
    } else {
        // One fill sets byte 0 to the active deletion flag and every field byte to that same
        // value. Binary fields are then zeroed, and N and F fields get the formatted 0.
        std::fill(b.begin(), b.end(), kDbfActive);
        for (const DbfField& f : fields()) {
            if (f.binary != DbfBinary::none) {
                auto bytes = field_bytes(f);
                std::fill(bytes.begin(), bytes.end(), 0);
            } else if (f.type == 'N' || f.type == 'F') {
                // write_number raises when the formatted 0 is wider than the field. The image is
                // then not stored, and the next call builds it again.
                write_number(f.number, 0);
            }
        }
        // The fields never change while the table is open, and neither does their blank form.
        blank_image_.assign(b.begin(), b.end());
    }
    // The whole record was replaced, so every field and the deletion flag count as changed.
    std::fill(changed_.begin(), changed_.end(), 1);
    mark_record_changed();
}

std::string DbfFieldAccess::raw_text(int number) const {
    // A copy of all width bytes, trailing blanks included.
    return std::string(field_view(field(number)));
}

void DbfFieldAccess::put_raw(int number, std::string_view text) {
    const DbfField& f = field(number);
    auto bytes = field_bytes(f);
    // Blanks are written first so that shorter text leaves nothing of the old value. Longer text
    // is cut at its right end whatever the justification: "12345" into a width-3 N field stores
    // "123".
    std::fill(bytes.begin(), bytes.end(), ' ');
    const std::size_t n = std::min(text.size(), bytes.size());
    if (n > 0) {
        auto at =
            left_justified(f.type) ? bytes.begin() : bytes.end() - static_cast<std::ptrdiff_t>(n);
        std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), at);
    }
    mark_changed(f.number);
}

void DbfFieldAccess::put_typed(int number, std::string_view text) {
    const DbfField& f = field(number);
    // Binary integer, float and currency fields take the numeric path whatever their type letter.
    // A block32 field falls through to the type checks below.
    const bool binary_number = f.binary == DbfBinary::int32 || f.binary == DbfBinary::float64 ||
                               f.binary == DbfBinary::currency64;
    if (f.type == 'N' || f.type == 'F' || binary_number) {
        // Only trailing blanks are trimmed, and blank text stores 0. parse_number is given no
        // separator here, unlike read_number, which passes '.'.
        std::string_view t = trim_blanks_right(text);
        double value = 0;
        if (!t.empty()) {
            auto parsed = parse_number(t);
            if (!parsed) raise_quarry(quarry_text::kInvalidValue, {"Number", f.name});
            value = *parsed;
        }
        write_number(f.number, value);
    } else if (f.type == 'D' || f.binary == DbfBinary::datetime64) {
        std::string_view t = trim_blanks(text);
        std::int64_t julian = 0;
        // Exactly eight digits are taken as the stored yyyyMMdd form. Any other non-blank text is
        // parsed with the locale's short date pattern, and blank text means no date (0).
        if (t.size() == 8 &&
            std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            auto day = parse_dbf_date(t);
            if (!day) raise_quarry(quarry_text::kInvalidValue, {"Date", f.name});
            julian = *day;
        } else if (!t.empty()) {
            auto date = parse_date(t, regional_settings().short_date_format);
            // This path throws EConvertError with the untrimmed text, not a quarry error.
            if (!date) throw EConvertError(quarry_message(quarry_text::kNotValidDate, {text}));
            julian = julian_from_civil(*date);
        }
        if (f.type == 'D') {
            write_date(f.number, julian);
        } else {
            // A binary datetime field gets the day as milliseconds from day kJulianDayTimeStamp at
            // midnight. For example, julian = kJulianDayTimeStamp + 2 stores 172800000, and
            // write_binary splits that back into day and time.
            write_number(f.number, julian == 0 ? 0.0
                                               : static_cast<double>(julian - kJulianDayTimeStamp) *
                                                     kMillisecondsPerDay);
        }
    } else if (f.type == 'L') {
        // Empty text counts as F. When the first letter is neither true nor false, the whole text
        // is parsed as a number and read as true if non-zero after truncation: "0.7" gives false
        // and "-2" gives true.
        const char first = text.empty() ? 'F' : text[0];
        bool value = false;
        if (is_true_letter(first)) {
            value = true;
        } else if (!is_false_letter(first)) {
            auto parsed = parse_number(text);
            if (!parsed) raise_quarry(quarry_text::kInvalidValue, {"Logical", f.name});
            value = std::trunc(*parsed) != 0;
        }
        write_logical(f.number, value);
    } else if (f.type == 'M') {
        // The content goes to the memo file; only its block number lands in the field.
        put_memo(f.number, text);
    } else {
        put_raw(f.number, text);
    }
}

std::string DbfFieldAccess::display_text(int number) {
    const DbfField& f = field(number);
    // Binary fields of version 0x30 tables are rendered separately. All other fields start from
    // the text with trailing blanks removed.
    if (f.binary != DbfBinary::none) return binary_display(f);
    std::string_view raw = trim_blanks_right(field_view(f));
    switch (f.type) {
        case 'N':
        case 'F': {
            std::string_view t = trim_blanks(raw);
            // A blank N or F field shows the formatted 0 with the field's decimals, such as "0.00"
            // for two decimals.
            return t.empty() ? number_text(0, f.decimals) : std::string(t);
        }
        case 'D': {
            auto julian = parse_dbf_date(raw);
            // Text that is not a valid eight-digit date is shown as stored, and a blank or
            // all-zero date shows nothing.
            if (!julian) return std::string(raw);
            if (*julian == 0) return {};
            return format_date(four_digit_year_pattern(), civil_from_julian(*julian));
        }
        case 'L':
            return read_logical(f.number) ? "T" : "F";
        case 'M':
            return memo_text(f.number);
        case 'B':
            // B and G fields show only whether a memo block exists: upper case when there is one,
            // lower case when there is none.
            return memo_block(f.number) != 0 ? "--BINARY--" : "--binary--";
        case 'G':
            return memo_block(f.number) != 0 ? "-GENERAL--" : "-general--";
        default:
            return std::string(raw);
    }
}

std::string DbfFieldAccess::binary_display(const DbfField& f) {
    switch (f.binary) {
        case DbfBinary::block32:
            // A block32 M field shows its memo text. A block32 G field shows the same markers as a
            // text G field.
            if (f.type == 'M') return memo_text(f.number);
            return memo_block(f.number) != 0 ? "-GENERAL--" : "-general--";
        case DbfBinary::int32:
            return std::to_string(static_cast<long long>(read_binary(f)));
        case DbfBinary::float64:
            return number_text(read_binary(f), f.decimals);
        case DbfBinary::currency64:
            // Currency always shows four decimals, the precision it is stored with.
            return number_text(read_binary(f), 4);
        case DbfBinary::datetime64: {
            auto b = buffer().subspan(static_cast<std::size_t>(f.offset), 8);
            // The first four bytes hold the Julian day and the next four the milliseconds since
            // midnight; both zero means no value.
            const std::int64_t julian = le::get_u32(b, 0);
            const std::int64_t ms = le::get_u32(b, 4);
            if (julian == 0 && ms == 0) return {};
            std::string text = format_date(four_digit_year_pattern(), civil_from_julian(julian));
            // For example, 45296789 ms splits into 12 h, 34 min, 56 s and 789 ms.
            const TimeOfDay t{static_cast<int>(ms / 3600000 % 24),
                              static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
                              static_cast<int>(ms % 1000)};
            return text + " " + format_time(regional_settings().long_time_format, t);
        }
        case DbfBinary::none:
            break;
    }
    // Reached only for DbfBinary::none; shows the raw bytes.
    return std::string(field_view(f));
}

double DbfFieldAccess::read_binary(const DbfField& f) const {
    auto b =
        buffer().subspan(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width));
    switch (f.binary) {
        case DbfBinary::int32:
            return le::get_i32(b, 0);
        case DbfBinary::block32:
            return le::get_u32(b, 0);
        case DbfBinary::float64:
            return le::get_f64(b, 0);
        case DbfBinary::currency64:
            // Currency is stored as an integer count of ten-thousandths, so 123456 reads as
            // 12.3456.
            return static_cast<double>(le::get_i64(b, 0)) / 10000.0;
        case DbfBinary::datetime64: {
            const std::int64_t julian = le::get_u32(b, 0);
            const std::int64_t ms = le::get_u32(b, 4);
            // The result counts milliseconds from day kJulianDayTimeStamp, the same scale that
            // put_typed and write_binary use. Both halves zero reads as 0.
            if (julian == 0 && ms == 0) return 0;
            return static_cast<double>(julian - kJulianDayTimeStamp) * kMillisecondsPerDay +
                   static_cast<double>(ms);
        }
        case DbfBinary::none:
            break;
    }
    return 0;
}

double DbfFieldAccess::read_number(int number) const {
    const DbfField& f = field(number);
    // Binary fields bypass text parsing entirely.
    if (f.binary != DbfBinary::none) return read_binary(f);
    std::string_view t = trim_blanks_right(field_view(f));
    if (t.empty()) return 0;
    // Stored text always uses '.', whatever the locale. A failure message names the table, the
    // field and the trimmed value, for example "cust->PRICE (abc)".
    auto value = parse_number(t, '.');
    if (!value) {
        std::string arg = table_name() + "->" + f.name + " (";
        arg.append(trim_blanks(t));
        arg += ")";
        raise_quarry(quarry_text::kInvalidNumeric, {arg});
    }
    return *value;
}

double DbfFieldAccess::read_number(std::string_view name) const {
    return read_number(typed_field(name, accepts_number).number);
}

void DbfFieldAccess::write_binary(const DbfField& f, double value) {
    auto b = field_bytes(f);
    auto too_big = [&] {
        // The message shows the value without decimals.
        raise_quarry(quarry_text::kNumberTooBig, {f.name + " - " + number_text(value, 0)});
    };
    // Non-finite values are refused first, because NaN would pass the range comparisons below.
    if (!std::isfinite(value)) raise_quarry(quarry_text::kInvalidValue, {"Number", f.name});
    switch (f.binary) {
        case DbfBinary::int32: {
            // Fractions are truncated toward zero, and values outside the int32 range raise rather
            // than being cast.
            const double v = std::trunc(value);
            if (v < std::numeric_limits<std::int32_t>::min() ||
                v > std::numeric_limits<std::int32_t>::max())
                too_big();
            le::put_i32(b, 0, static_cast<std::int32_t>(v));
            break;
        }
        case DbfBinary::block32: {
            const double v = std::trunc(value);
            // Block numbers are unsigned, so negative values raise.
            if (v < 0 || v > std::numeric_limits<std::uint32_t>::max()) too_big();
            le::put_u32(b, 0, static_cast<std::uint32_t>(v));
            break;
        }
        case DbfBinary::float64:
            le::put_f64(b, 0, value);
            break;
        case DbfBinary::currency64: {
            // The value is rounded to ten-thousandths, so 1.23456 stores 12346. The 9.2e18 bound
            // keeps the cast within int64.
            const double v = std::round(value * 10000.0);
            if (std::fabs(v) >= 9.2e18) too_big();
            le::put_i64(b, 0, static_cast<std::int64_t>(v));
            break;
        }
        case DbfBinary::datetime64: {
            // 0 clears all eight bytes, which read_binary and binary_display treat as no value.
            if (value == 0) {
                std::fill(b.begin(), b.end(), 0);
                break;
            }
            // floor keeps the milliseconds half non-negative before the base day: -1 ms gives days
            // -1 and 86399999 ms.
            const double days = std::floor(value / kMillisecondsPerDay);
            const double julian = days + static_cast<double>(kJulianDayTimeStamp);
            if (julian < 0 || julian > std::numeric_limits<std::uint32_t>::max()) too_big();
            le::put_u32(b, 0, static_cast<std::uint32_t>(julian));
            le::put_u32(b, 4, static_cast<std::uint32_t>(value - days * kMillisecondsPerDay));
            break;
        }
        case DbfBinary::none:
            break;
    }
    mark_changed(f.number);
}

void DbfFieldAccess::write_number(int number, double value) {
    const DbfField& f = field(number);
    // The type is checked here too, so a number written by field number cannot reach an L, D or C
    // field.
    if (!accepts_number(f, version())) raise_quarry(quarry_text::kIncorrectType, {f.name});
    if (f.binary != DbfBinary::none) {
        write_binary(f, value);
        return;
    }
    std::array<char, 640> buffer{};
    std::string_view text = format_dbf_number(value, f.decimals, buffer);
    // Empty text means the value was not finite or did not fit the 640-byte buffer.
    if (text.empty()) raise_quarry(quarry_text::kInvalidValue, {"Number", f.name});
    // Nothing is rounded to make the value fit. With two decimals, 1234.5 formats as "1234.50" and
    // needs width 7, so a width-6 field raises.
    if (text.size() > static_cast<std::size_t>(f.width)) {
        std::string arg = f.name + " - ";
        arg.append(text);
        raise_quarry(quarry_text::kNumberTooBig, {arg});
    }
    // Goes through put_raw, so the number is right-justified and the field is marked.
    put_raw(f.number, text);
}

void DbfFieldAccess::write_number(std::string_view name, double value) {
    write_number(typed_field(name, accepts_number).number, value);
}

bool DbfFieldAccess::read_logical(int number) const {
    const DbfField& f = field(number);
    // Only the first byte decides: "Y" and "t" read true, while a blank or "?" reads false. A
    // zero-width field is false.
    return f.width > 0 && is_true_letter(field_view(f)[0]);
}

bool DbfFieldAccess::read_logical(std::string_view name) const {
    return read_logical(typed_field(name, accepts_logical).number);
}

void DbfFieldAccess::write_logical(int number, bool value) {
    const DbfField& f = field(number);
    // Other field types raise here, whereas write_date returns false for them.
    if (f.type != 'L') raise_quarry(quarry_text::kInvalidValue, {"Logical", f.name});
    put_raw(f.number, value ? "T" : "F");
}

void DbfFieldAccess::write_logical(std::string_view name, bool value) {
    write_logical(typed_field(name, accepts_logical).number, value);
}

std::int64_t DbfFieldAccess::read_date(int number) const {
    const DbfField& f = field(number);
    // For a binary datetime field, only the day half is returned and the time is ignored.
    if (f.binary == DbfBinary::datetime64)
        return le::get_u32(buffer().subspan(static_cast<std::size_t>(f.offset), 8), 0);
    // Blank or all-zero text gives 0.
    auto julian = parse_dbf_date(field_view(f));
    if (!julian) raise_quarry(quarry_text::kInvalidDate, {f.name});
    return *julian;
}

std::int64_t DbfFieldAccess::read_date(std::string_view name) const {
    return read_date(typed_field(name, accepts_date).number);
}

bool DbfFieldAccess::write_date(int number, std::int64_t julian) {
    const DbfField& f = field(number);
    if (f.type != 'D') return false;
    // 0 writes the empty text, which leaves the field all blanks.
    if (julian == 0) {
        put_raw(f.number, {});
        return true;
    }
    const CivilDate date = civil_from_julian(julian);
    // Negative days, and days that convert to no valid calendar date, raise instead of writing.
    if (julian < 0 || !is_valid_date(date))
        raise_quarry(quarry_text::kInvalidValue, {"Date", f.name});
    // Written as eight digits in year, month, day order.
    put_raw(f.number, dbf_date_text(date));
    return true;
}

bool DbfFieldAccess::write_date(std::string_view name, std::int64_t julian) {
    return write_date(typed_field(name, accepts_date).number, julian);
}

std::uint32_t DbfFieldAccess::memo_block(int number) const {
    const DbfField& f = field(number);
    // Binary block fields hold the number as four little-endian bytes; text fields hold it as
    // decimal digits, possibly with blanks around them.
    if (f.binary == DbfBinary::block32)
        return le::get_u32(buffer().subspan(static_cast<std::size_t>(f.offset), 4), 0);
    std::string_view t = trim_blanks(field_view(f));
    std::uint32_t block = 0;
    // Anything other than plain digits yields 0, meaning no block; this covers blank, negative and
    // overflowing text.
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), block);
    if (ec != std::errc() || end != t.data() + t.size()) return 0;
    return block;
}

std::string DbfFieldAccess::memo_text(int number) {
    const std::uint32_t block = memo_block(number);
    // Block 0 means no memo, and the memo file is not read.
    if (block == 0) return {};
    return memo().read_memo(block);
}

void DbfFieldAccess::put_memo(int number, std::string_view content) {
    const DbfField& f = field(number);
    // Empty content writes nothing to the memo file and clears the field. Other content is written
    // first, and the block number that write_memo returns goes into the field.
    const std::uint32_t block = content.empty() ? 0 : memo().write_memo(content);
    if (f.binary == DbfBinary::block32) {
        // A binary field takes the block in four bytes and is marked directly. A text field goes
        // through put_raw and is right-justified.
        le::put_u32(field_bytes(f), 0, block);
        mark_changed(f.number);
    } else {
        put_raw(f.number, block == 0 ? std::string() : std::to_string(block));
    }
}

void DbfFieldAccess::set_deletion_flag(std::uint8_t flag) {
    // Unlike field edits, this change is written to the file at once through write_record.
    if (current_record() < 1) raise_quarry(quarry_text::kNoCurrentRecord, {path()});
    auto b = buffer();
    // A flag that already has this value returns early, without marking or writing.
    if (b[0] == flag) return;
    b[0] = flag;
    changed_[0] = 1;
    mark_record_changed();
    write_record(current_record());
}

void DbfFieldAccess::delete_record() {
    set_deletion_flag(kDbfDeleted);
}

void DbfFieldAccess::recall_record() {
    set_deletion_flag(kDbfActive);
}

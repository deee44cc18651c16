/*
 * Reads and checks the table header, builds DbfField entries with running offsets from the
 * descriptor area, and computes file sizes and record counts. It also converts numbers and dates
 * to and from their stored text. parse_dbf_header comes first, because parse_dbf_descriptors needs
 * its facts for the version and record length. Dates move between calendar form and Julian day
 * numbers through the offset kJulianDay1899.
 */
#include "dbf/dbf_format.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>

#include "dbf/quarry_error.h"
#include "platform/byte_reader.h"
#include "platform/text_case.h"

DbfTimestamp local_timestamp() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // A table written record by record asks many times a second; the calendar of a second
    // does not change within it.
    thread_local std::time_t last_seconds = -1;
    thread_local std::tm last_tm{};
    if (seconds != last_seconds) {
        // The milliseconds are taken from the same now value, so date, time and fraction all
        // describe one instant.
        localtime_r(&seconds, &last_tm);
        last_seconds = seconds;
    }
    const std::tm& tm = last_tm;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    DbfTimestamp t;
    t.date = CivilDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
    t.time = TimeOfDay{tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000)};
    return t;
}

// Every other first byte makes parse_dbf_header raise.
bool is_dbf_version(std::uint8_t version) {
    switch (version) {
        case kDbfVersionPlain:
        case kDbfVersion04:
        case kDbfVersion30:
        case kDbfVersionDb3Memo:
        case kDbfVersionDb4Memo:
        case kDbfVersionFoxMemo:
            return true;
        default:
            return false;
    }
}

MemoKind dbf_memo_kind(std::uint8_t version, std::uint8_t flags) {
    switch (version) {
        case kDbfVersionDb3Memo:
            return MemoKind::dbase3;
        case kDbfVersionDb4Memo:
            return MemoKind::dbase4;
        case kDbfVersionFoxMemo:
            return MemoKind::foxpro;
        case kDbfVersion30:
            // A version 0x30 table has a memo file only when the flags byte has kDbfFlagMemo set.
            return (flags & kDbfFlagMemo) ? MemoKind::foxpro : MemoKind::none;
        default:
            return MemoKind::none;
    }
}

DbfHeaderFacts parse_dbf_header(std::span<const std::uint8_t, kDbfHeaderSize> header,
                                const std::string& path) {
    DbfHeaderFacts facts;
    facts.version = header[0];
    facts.header_length = le::get_u16(header, kDbfOffsetHeaderLength);
    facts.record_length = le::get_u16(header, kDbfOffsetRecordLength);
    // The header must at least hold itself and the terminator (and the 263 extra bytes of a
    // version 0x30 table), and a record must hold its deletion flag: anything less would make
    // the descriptor area negative or the record count a division by zero.
    std::uint32_t fixed = static_cast<std::uint32_t>(kDbfHeaderSize) + 1 +
                          (facts.version == kDbfVersion30 ? kDbfBacklinkSize : 0);
    if (!is_dbf_version(facts.version) || facts.header_length < fixed || facts.record_length == 0)
        raise_quarry(quarry_text::kHeaderInvalid, {path});
    // What remains for the field descriptors once the fixed parts are subtracted.
    facts.descriptor_area = facts.header_length - fixed;
    facts.memo = dbf_memo_kind(facts.version, header[kDbfOffsetFlags]);
    // Any non-zero byte counts as encrypted.
    facts.encrypted = header[kDbfOffsetEncrypted] != 0;
    return facts;
}

namespace {

DbfBinary binary_kind(char type, int width) {
    switch (type) {
        case 'I':
            return width == 4 ? DbfBinary::int32 : DbfBinary::none;
        case 'M':
        case 'G':
            return width == 4 ? DbfBinary::block32 : DbfBinary::none;
        case 'B':
            return width == 8 ? DbfBinary::float64 : DbfBinary::none;
        case 'Y':
            return width == 8 ? DbfBinary::currency64 : DbfBinary::none;
        case 'T':
            return width == 8 ? DbfBinary::datetime64 : DbfBinary::none;
        default:
            return DbfBinary::none;
    }
}

}  // namespace

std::vector<DbfField> parse_dbf_descriptors(std::span<const std::uint8_t> area,
                                            const DbfHeaderFacts& facts, const std::string& path,
                                            int code_page) {
    // The integer division ignores a trailing partial descriptor.
    std::size_t count = area.size() / kDbfDescriptorSize;
    std::vector<DbfField> fields;
    fields.reserve(count);
    // Starts at 1 because byte 0 of every record is the deletion flag.
    int offset = 1;
    for (std::size_t i = 0; i < count; ++i) {
        auto d = area.subspan(i * kDbfDescriptorSize, kDbfDescriptorSize);
        DbfField f;
        std::size_t len = 0;
        // A name ends at the first zero byte or after 11 bytes.
        while (len < 11 && d[len] != 0)
            ++len;
        f.name.assign(reinterpret_cast<const char*>(d.data()), len);
        f.upper_name = ansi_upper(f.name, code_page);
        f.type = static_cast<char>(d[11]);
        int width_byte = d[16];
        int decimals_byte = d[17];
        if (f.type == 'C') {
            // In C fields the decimals byte is the high byte of the width: width byte 16 and
            // decimals byte 1 give 16 + 256 = 272.
            f.width = width_byte + 256 * decimals_byte;
            f.decimals = 0;
        } else {
            f.width = width_byte;
            f.decimals = decimals_byte;
        }
        f.offset = offset;
        f.number = static_cast<int>(i) + 1;
        if (facts.version == kDbfVersion30) f.binary = binary_kind(f.type, f.width);
        offset += f.width;
        // A descriptor area that claims more bytes than a record has would make every field
        // access read or write outside the record.
        if (static_cast<std::uint32_t>(offset) > facts.record_length)
            raise_quarry(quarry_text::kHeaderInvalid, {path});
        fields.push_back(std::move(f));
    }
    return fields;
}

std::uint64_t dbf_file_size(std::size_t fields, std::uint64_t record_length,
                            std::uint64_t records) {
    // kDbfHeaderSize is counted once for each field plus once more, and then one terminator byte
    // is added. The final + 1 adds one byte after the records.
    const std::uint64_t header = kDbfHeaderSize * (fields + 1) + 1;
    return header + records * record_length + 1;
}

std::int64_t dbf_record_count(std::uint64_t file_size, std::uint32_t header_length,
                              std::uint32_t record_length) {
    // A file no longer than its header, or a zero record length, counts as empty, and a partial
    // last record is dropped. For example, 1000 bytes with a header of 290 and records of 100 give
    // 7.
    if (record_length == 0 || file_size <= header_length) return 0;
    return static_cast<std::int64_t>((file_size - header_length) / record_length);
}

std::string_view format_dbf_number(double value, int decimals, std::span<char, 640> buffer) {
    if (!std::isfinite(value)) return {};
    if (value == 0) value = 0;  // no "-0.00"
    // Fixed notation with exactly decimals digits after the point, so 2.5 with 2 gives "2.50". A
    // result longer than the buffer returns empty.
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::fixed, decimals);
    if (ec != std::errc()) return {};
    return std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

std::int64_t julian_from_civil(const CivilDate& date) {
    return days_from_civil(date) + kJulianDay1899;
}

CivilDate civil_from_julian(std::int64_t julian) {
    return civil_from_days(julian - kJulianDay1899);
}

std::optional<std::int64_t> parse_dbf_date(std::string_view text) {
    std::string_view t = trim_blanks_right(text);
    // Blank or all-zero text is the empty date 0 rather than an error. After right trimming,
    // anything other than eight digits fails.
    if (t.empty() || t == "00000000") return 0;
    if (t.size() != 8) return std::nullopt;
    int digits[8];
    for (std::size_t i = 0; i < 8; ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        digits[i] = t[i] - '0';
    }
    CivilDate d{digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3],
                digits[4] * 10 + digits[5], digits[6] * 10 + digits[7]};
    // Digits that form no real date, such as month 13, fail.
    if (!is_valid_date(d)) return std::nullopt;
    return julian_from_civil(d);
}

std::string dbf_date_text(const CivilDate& date) {
    return format_date("yyyyMMdd", date);
}

std::string_view trim_blanks_right(std::string_view text) {
    // Only spaces are removed, not tabs or other whitespace.
    std::size_t e = text.size();
    while (e > 0 && text[e - 1] == ' ')
        --e;
    return text.substr(0, e);
}

std::string_view trim_blanks(std::string_view text) {
    text = trim_blanks_right(text);
    std::size_t b = 0;
    while (b < text.size() && text[b] == ' ')
        ++b;
    return text.substr(b);
}

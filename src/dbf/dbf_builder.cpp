/*
 * Builds a new, empty table file. The constructor fixes the path, the memo layout and the clock.
 * Each AddField call packs one descriptor and adds its width to the record length. WriteTable
 * checks the limits, assembles the whole header in memory, then creates and writes the file, plus
 * the dialect's empty memo file when any M, B or G field was added. The destructor calls
 * WriteTable if it never ran, and the two factories pick a builder by dialect or by version byte.
 */
#include "dbf/dbf_builder.h"

#include <filesystem>

#include "dbf/memo_file.h"
#include "dbf/quarry_error.h"
#include "platform/byte_writer.h"
#include "platform/regional_settings.h"
#include "platform/text_case.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kNameBytes = 10;
constexpr std::uint32_t kMaxRecordLength = 0xFFFF;

// Trims only spaces, not other blanks, and adds ".DBF" only when there is no extension: "  data  "
// becomes "data.DBF" and "x.dbf" stays as it is. An all-blank path becomes ".DBF".
std::string builder_path(const std::string& path) {
    std::size_t b = path.find_first_not_of(' ');
    std::size_t e = path.find_last_not_of(' ');
    std::string p = b == std::string::npos ? std::string() : path.substr(b, e - b + 1);
    if (!fs::path(p).has_extension()) p += ".DBF";
    return p;
}

// Plain ASCII upper-casing, independent of the code page used for names.
char upper_letter(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

DbfBuilder::DbfBuilder(const std::string& path, DbfClock clock)
    : DbfBuilder(path, std::move(clock), kDbfVersionDb3Memo, MemoKind::dbase3) {}

DbfBuilder::DbfBuilder(const std::string& path, DbfClock clock, std::uint8_t memo_version,
                       MemoKind memo_kind)
    : memo_version_(memo_version),
      memo_kind_(memo_kind),
      clock_(clock ? std::move(clock) : DbfClock(local_timestamp)),
      file_(builder_path(path)) {
    // Taken after ".DBF" is added, so "data" becomes "data.DBF" with stem "data", which names the
    // memo file's table.
    base_name_ = fs::path(file_.path()).stem().string();
}

DbfBuilder::~DbfBuilder() {
    // WriteTable sets written_ first, so a WriteTable that threw is not tried again here.
    if (written_) return;
    try {
        WriteTable();
    } catch (...) {
        // A destructor cannot report; whatever part of the file was written stays.
    }
}

void DbfBuilder::AddField(std::string_view name, char type, int width, int decimals) {
    if (name.empty()) return;
    const int code_page = regional_settings().ansi_code_page;
    const std::string upper_name = ansi_upper(name, code_page);
    // Cut at a character boundary: half a double-byte character would leave a broken byte.
    const std::string_view upper = ansi_prefix(upper_name, kNameBytes, code_page);
    // Zero-filled, so the name is padded with zero bytes and unset descriptor bytes stay 0.
    std::array<std::uint8_t, kDbfDescriptorSize> d{};
    std::copy(upper.begin(), upper.end(), d.begin());
    type = upper_letter(type);
    d[11] = static_cast<std::uint8_t>(type);
    int width_byte = width;
    int decimals_byte = decimals;
    switch (type) {
        case 'D':
            width_byte = 8;
            decimals_byte = 0;
            break;
        case 'L':
            width_byte = 1;
            decimals_byte = 0;
            break;
        case 'M':
        case 'B':
        case 'G':
            width_byte = 10;
            decimals_byte = 0;
            has_memo_ = true;
            break;
        case 'C':
            // Two bytes hold the width; a wider one would wrap to a narrow field.
            if ((width < 0 || width > 0xFFFF) && too_wide_.empty()) too_wide_ = upper;
            // A character field spreads its width over both bytes and ignores decimals: width 300
            // stores 44 and 1, which a reader takes as 44 + 256 * 1 = 300.
            decimals_byte = width / 256;
            width_byte = width % 256;
            break;
        // Other types keep the width and decimals they were given, but only the low byte is
        // stored, so a numeric width of 300 is stored and counted as 44.
        default:
            break;
    }
    d[16] = static_cast<std::uint8_t>(width_byte & 0xFF);
    d[17] = static_cast<std::uint8_t>(decimals_byte & 0xFF);
    // The record grows by what a reader will take the width to be, so the stored record length
    // always matches the descriptors.
    record_length_ += type == 'C' ? d[16] + 256u * d[17] : d[16];
    descriptors_.push_back(d);
}

void DbfBuilder::WriteTable() {
    written_ = true;
    const std::size_t n = descriptors_.size();
    // One header-sized block for the header and one for each descriptor, plus the terminator byte.
    // The end-of-file mark after it is not counted, hence the extra reserved byte.
    const std::size_t header_length = kDbfHeaderSize * (n + 1) + 1;
    // All three limits are checked before the file is created, so a failure leaves no file behind.
    if (!too_wide_.empty()) raise_quarry(quarry_text::kFieldTooWide, {too_wide_, file_.path()});
    if (record_length_ > kMaxRecordLength)
        raise_quarry(quarry_text::kRecordTooLong, {file_.path()});
    if (header_length > 0xFFFF) raise_quarry(quarry_text::kTooManyFields, {file_.path()});

    std::vector<std::uint8_t> bytes;
    bytes.reserve(header_length + 1);
    ByteWriter w(bytes);
    const DbfTimestamp now = clock_();
    w.u8(has_memo_ ? memo_version_ : kDbfVersionPlain);
    // Two-digit year: 2024 is stored as 24.
    w.u8(static_cast<std::uint8_t>(now.date.year % 100));
    w.u8(static_cast<std::uint8_t>(now.date.month));
    w.u8(static_cast<std::uint8_t>(now.date.day));
    // The record count is zero for a new table.
    w.u32(0);
    w.u16(static_cast<std::uint16_t>(header_length));
    w.u16(static_cast<std::uint16_t>(record_length_));
    // Pads the header out after its length fields.
    w.fill(20, 0);
    for (const auto& d : descriptors_)
        w.bytes(d);
    w.u8(kDbfTerminator);
    w.u8(kDbfEndOfFile);

    file_.create();
    file_.write_at(0, bytes);
    // The table is on disk when WriteTable returns, although the file stays open until the
    // builder goes.
    file_.write_pending();
    // Only the dialect's memo layout differs between builders, and the memo file is named from the
    // table path.
    if (has_memo_)
        MemoFile::create_empty(MemoFile::path_for(file_.path(), memo_kind_), memo_kind_,
                               base_name_);
}

DbfBuilderDb4::DbfBuilderDb4(const std::string& path, DbfClock clock)
    : DbfBuilder(path, std::move(clock), kDbfVersionDb4Memo, MemoKind::dbase4) {}

DbfBuilderFox::DbfBuilderFox(const std::string& path, DbfClock clock)
    : DbfBuilder(path, std::move(clock), kDbfVersionFoxMemo, MemoKind::foxpro) {}

std::unique_ptr<DbfBuilder> make_dbf_builder(TDBFTypes dialect, const std::string& path,
                                             DbfClock clock) {
    switch (dialect) {
        case TDBFTypes::DBaseIV:
            return std::make_unique<DbfBuilderDb4>(path, std::move(clock));
        case TDBFTypes::FoxPro2:
            return std::make_unique<DbfBuilderFox>(path, std::move(clock));
        case TDBFTypes::Clipper:
        case TDBFTypes::DBaseIII:
        // Any dialect not listed also gets the dBASE III builder.
        default:
            return std::make_unique<DbfBuilder>(path, std::move(clock));
    }
}

std::unique_ptr<DbfBuilder> dbf_builder_for_version(std::uint8_t version, const std::string& path,
                                                    DbfClock clock) {
    switch (version) {
        case kDbfVersionDb4Memo:
            return std::make_unique<DbfBuilderDb4>(path, std::move(clock));
        case kDbfVersionFoxMemo:
            return std::make_unique<DbfBuilderFox>(path, std::move(clock));
        default:
            return std::make_unique<DbfBuilder>(path, std::move(clock));
    }
}

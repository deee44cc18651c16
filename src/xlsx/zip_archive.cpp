/*
 * Reads a zip package from a ByteStream and hands out streams for its entries. TZipArchive::open
 * has TCentralDirectory::read find the end record, read every central header and then every local
 * header, which fixes where each entry's data starts. entry_stream and detached_entry_stream pass
 * an entry through checked_entry, which applies the method, encryption, size, ratio and
 * package-budget limits. They then return its bytes as a TZipSubStream window or an owned copy,
 * wrapped in TZLibStream for Deflate. Both paths wrap the result in TZipCrcStream, which records a
 * CRC mismatch in the ZipWarnings shared with the archive. Entry names are looked up by a key that
 * unifies separators and ASCII case.
 */
#include "xlsx/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <optional>

#include "platform/byte_reader.h"
#include "platform/code_page.h"
#include "platform/regional_settings.h"
#include "xlsx/result_codes.h"

namespace {

// Fixed part of the end record; a comment of up to 65535 bytes follows it, so the record can lie
// that far from the end.
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kMaxCommentLength = 65535;
constexpr std::uint32_t kEndRecordSignature = 0x06054B50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagUtf8Name = 0x0800;
// Deflate cannot expand better than about 1032:1 (a 258-byte match in two bits); the slack
// covers block headers of tiny entries.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
constexpr std::uint64_t kRatioSlack = 1024;

// Every damaged-directory case ends in this one error, so callers see a single code for an
// unreadable archive.
[[noreturn]] void cant_open() {
    throw XlsxError(xlsx_codes::kCantOpenZipArchive, "Can't open zip archive");
}

// Seeks to an absolute offset and reads exactly `count` bytes; a short read raises the can't-open
// error instead of returning fewer bytes.
std::vector<std::uint8_t> read_at(ByteStream& source, std::uint64_t offset, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    source.seek(static_cast<std::int64_t>(offset), SeekOrigin::Begin);
    if (!source.read_exact(bytes)) cant_open();
    return bytes;
}

// False rather than an out-of-range read when fewer than 4 bytes remain after `at`.
bool is_signature(std::span<const std::uint8_t> b, std::size_t at, std::uint32_t signature) {
    return at + 4 <= b.size() && le::get_u32(b, at) == signature;
}

std::u16string entry_name_text(const std::string& bytes, std::uint16_t flags) {
    // Writers that store names in UTF-8 say so with flag bit 11; older ones use the code page.
    if (flags & kFlagUtf8Name) return CodePage::utf8_to_utf16(bytes);
    return CodePage::to_utf16(bytes, regional_settings().ansi_code_page);
}

// Absolute offset of the end record. The search covers the last 22 + 65535 bytes; of the
// signatures found, the one nearest the end whose comment reaches exactly to the end of the
// stream wins, so that signature bytes inside a comment do not hide the real record. Without such
// a match, the match nearest the end is taken (an archive with bytes appended after it).
std::uint64_t locate_end_record(ByteStream& source, std::uint64_t size) {
    // A stream of 22 bytes or fewer is refused, so at least one byte must come before the record.
    if (size <= kEndRecordSize) cant_open();
    // E.g. a 100-byte stream is read whole (base 0); a 1,000,000-byte one only from offset
    // 934,443, its last 65,557 bytes.
    const std::uint64_t covered = std::min<std::uint64_t>(size, kEndRecordSize + kMaxCommentLength);
    const std::uint64_t base = size - covered;
    std::vector<std::uint8_t> tail = read_at(source, base, static_cast<std::size_t>(covered));
    std::span<const std::uint8_t> t(tail);
    std::optional<std::size_t> nearest;
    // Walks from the last position where a whole record still fits down to 0; for a 100-byte tail
    // the first p tried is 78.
    for (std::size_t p = t.size() - kEndRecordSize + 1; p-- > 0;) {
        // The one-byte test skips most positions before the 4-byte read.
        if (t[p] != 0x50 || !is_signature(t, p, kEndRecordSignature)) continue;
        if (!nearest) nearest = p;
        // At p = 78 of a 100-byte tail with comment length 0: 78 + 22 + 0 = 100, so this record is
        // returned at once.
        if (p + kEndRecordSize + le::get_u16(t, p + 20) == t.size()) return base + p;
    }
    if (!nearest) cant_open();
    return base + *nearest;
}

// Field offsets follow the zip end-of-central-directory layout, all little-endian; the signature
// at 0 was checked by the caller.
TEndOfCentralDirectoryRecord decode_end_record(std::span<const std::uint8_t> b) {
    TEndOfCentralDirectoryRecord r;
    r.disk_number = le::get_u16(b, 4);
    r.central_directory_disk = le::get_u16(b, 6);
    r.entries_on_disk = le::get_u16(b, 8);
    r.total_entries = le::get_u16(b, 10);
    r.central_directory_size = le::get_u32(b, 12);
    r.central_directory_offset = le::get_u32(b, 16);
    r.comment_length = le::get_u16(b, 20);
    return r;
}

// Only the 46 fixed bytes; the caller reads the name that follows and skips the extra field and
// comment.
TCentralDirectoryFile decode_central_header(std::span<const std::uint8_t> b) {
    TCentralDirectoryFile h;
    h.version_made_by = le::get_u16(b, 4);
    h.version_needed = le::get_u16(b, 6);
    h.flags = le::get_u16(b, 8);
    h.compression_method = le::get_u16(b, 10);
    h.modified = le::get_u32(b, 12);
    h.crc32 = le::get_u32(b, 16);
    h.compressed_size = le::get_u32(b, 20);
    h.uncompressed_size = le::get_u32(b, 24);
    h.name_length = le::get_u16(b, 28);
    h.extra_length = le::get_u16(b, 30);
    h.comment_length = le::get_u16(b, 32);
    h.disk_number_start = le::get_u16(b, 34);
    h.internal_attributes = le::get_u16(b, 36);
    h.external_attributes = le::get_u32(b, 38);
    h.local_header_offset = le::get_u32(b, 42);
    return h;
}

// The local name and extra lengths can differ from the central ones, which is why read takes the
// data start from these.
TLocalFile decode_local_header(std::span<const std::uint8_t> b) {
    TLocalFile h;
    h.version_needed = le::get_u16(b, 4);
    h.flags = le::get_u16(b, 6);
    h.compression_method = le::get_u16(b, 8);
    h.modified = le::get_u32(b, 10);
    h.crc32 = le::get_u32(b, 14);
    h.compressed_size = le::get_u32(b, 18);
    h.uncompressed_size = le::get_u32(b, 22);
    h.name_length = le::get_u16(b, 26);
    h.extra_length = le::get_u16(b, 28);
    return h;
}

std::string printable_name(const std::u16string& name) {
    return CodePage::utf16_to_utf8(name);
}

// Eight uppercase digits, zero-padded: 0x1F gives "0x0000001F".
std::string hex32(std::uint32_t value) {
    const char* digits = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 28; shift >= 0; shift -= 4)
        text += digits[(value >> shift) & 15];
    return text;
}

}  // namespace

// E.g. "C:\xl\workbook.xml" becomes "C:/xl/workbook.xml", then loses everything up to the first
// ":/" and gives "xl/workbook.xml". Only one leading slash is dropped, and a ":/" at position 0 is
// kept.
std::u16string normalize_zip_name(std::u16string_view name) {
    std::u16string n(name);
    std::replace(n.begin(), n.end(), u'\\', u'/');
    std::size_t drive = n.find(u":/");
    if (drive != std::u16string::npos && drive > 0) n.erase(0, drive + 2);
    if (!n.empty() && n.front() == u'/') n.erase(0, 1);
    return n;
}

// Only ASCII A-Z are folded: "/XL/Sheet1.xml" and "xl/sheet1.xml" share the key "xl/sheet1.xml",
// while other letters must match exactly.
std::u16string zip_name_key(std::u16string_view name) {
    std::u16string key = normalize_zip_name(name);
    for (char16_t& c : key)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
    return key;
}

void TZipEntries::clear() {
    entries_.clear();
    index_.clear();
}

// Every header is kept in entries_ in directory order, but find reaches only the last entry with a
// given key.
void TZipEntries::add(TZipEntry entry) {
    index_[zip_name_key(entry.name())] = entries_.size();  // a later equal key replaces
    entries_.push_back(std::move(entry));
}

// One counter for the whole process, shared by every archive and changeable through the returned
// reference.
std::uint64_t& inflate_budget() {
    static std::uint64_t budget = kDefaultInflateBudget;
    return budget;
}

const TZipEntry* TZipEntries::find(std::u16string_view name) const {
    auto it = index_.find(zip_name_key(name));
    return it == index_.end() ? nullptr : &entries_[it->second];
}

// 0 both for a missing entry and for an empty one.
std::uint32_t TZipEntries::uncompressed_size(std::u16string_view name) const {
    const TZipEntry* e = find(name);
    return e ? e->uncompressed_size() : 0;
}

// Two passes: all central headers first, then each local header. Seeking to a local header would
// otherwise lose the place in the central directory.
void TCentralDirectory::read(ByteStream& source) {
    entries_.clear();
    // A negative reported size counts as 0, which locate_end_record refuses.
    const auto stream_size = static_cast<std::uint64_t>(std::max<std::int64_t>(source.size(), 0));
    const std::uint64_t end_at = locate_end_record(source, stream_size);
    if (end_at + kEndRecordSize > stream_size) cant_open();
    end_record_ = decode_end_record(read_at(source, end_at, kEndRecordSize));

    // Each central header takes at least 46 bytes before the end record: a count the directory
    // cannot hold is a damaged archive, not a reason to allocate.
    const std::uint64_t cd_offset = end_record_.central_directory_offset;
    const std::uint64_t count = end_record_.total_entries;
    // E.g. 3 entries need at least 138 bytes between the directory offset and the end record.
    // total_entries is 16-bit, so the product cannot overflow.
    if (cd_offset > end_at || count * kCentralHeaderSize > end_at - cd_offset) cant_open();

    entries_.entries_.reserve(static_cast<std::size_t>(count));
    std::uint64_t at = cd_offset;
    std::array<std::uint8_t, kCentralHeaderSize> fixed{};
    for (std::uint64_t i = 0; i < count; ++i) {
        source.seek(static_cast<std::int64_t>(at), SeekOrigin::Begin);
        if (!source.read_exact(fixed) || !is_signature(fixed, 0, kCentralHeaderSignature))
            cant_open();
        TCentralDirectoryFile header = decode_central_header(fixed);
        header.file_name.resize(header.name_length);
        if (!source.read_exact(std::span(reinterpret_cast<std::uint8_t*>(header.file_name.data()),
                                         header.file_name.size())))
            cant_open();
        // The next header follows this one's name, extra field and comment; only the name is read.
        at += kCentralHeaderSize + header.name_length + header.extra_length + header.comment_length;
        // Decoded by flag bit 11 or the ANSI code page, before the header is moved into the entry.
        std::u16string name = entry_name_text(header.file_name, header.flags);
        entries_.add(TZipEntry(std::move(header), std::move(name)));
    }

    std::array<std::uint8_t, kLocalHeaderSize> local{};
    for (TZipEntry& entry : entries_.entries_) {
        const std::uint64_t offset = entry.central_.local_header_offset;
        // The local header must fit inside the stream; its signature is checked as well.
        if (offset + kLocalHeaderSize > stream_size) cant_open();
        source.seek(static_cast<std::int64_t>(offset), SeekOrigin::Begin);
        if (!source.read_exact(local) || !is_signature(local, 0, kLocalHeaderSignature))
            cant_open();
        entry.local_ = decode_local_header(local);
        // Data begins after the local header's own name and extra field.
        entry.data_start_ =
            offset + kLocalHeaderSize + entry.local_.name_length + entry.local_.extra_length;
    }
}

// State is reset before reading, and source_ is set only after success, so after a failed open
// checked_entry finds nothing. Streams handed out earlier keep the previous warnings object.
void TZipArchive::open(ByteStream& source) {
    source_ = nullptr;
    inflated_ = 0;
    counted_.clear();
    warnings_ = std::make_shared<ZipWarnings>();
    try {
        directory_.read(source);
    } catch (...) {
        directory_ = TCentralDirectory();  // no half-read entry list after a failed open
        throw;
    }
    source_ = &source;
}

// If open throws, the local unique_ptr frees the stream. Moving the pointer afterwards leaves the
// stream where it is, so source_ stays valid.
void TZipArchive::open(std::span<const std::uint8_t> bytes) {
    auto stream = std::make_unique<MemoryStream>(bytes);
    open(*stream);
    owned_source_ = std::move(stream);
}

void TZipArchive::open_file(const std::filesystem::path& path) {
    std::unique_ptr<ByteStream> stream = FileStream::open(path);
    open(*stream);
    owned_source_ = std::move(stream);
}

// nullptr before a successful open or for an unknown name; every other refusal throws. The budget
// is charged only after all other checks pass.
const TZipEntry* TZipArchive::checked_entry(std::u16string_view name) const {
    if (!source_) return nullptr;
    const TZipEntry* entry = Entries().find(name);
    if (!entry) return nullptr;
    if (entry->is_folder())
        throw XlsxError(xlsx_codes::kFolderStream, "Can't get the stream for folder");
    // Only the low byte of the method is compared: 0 is stored, 8 is Deflate.
    const int method = entry->central().compression_method & 0xFF;
    if (method != 0 && method != 8)
        throw XlsxError(xlsx_codes::kUnsupportedCompression, "Unsupported compression method");
    if (entry->central().flags & kFlagEncrypted)
        throw XlsxError(xlsx_codes::kEncryptedEntry, "Encrypted zip entries are not supported: " +
                                                         printable_name(entry->name()));

    const std::uint64_t packed = entry->compressed_size();
    const std::uint64_t unpacked = entry->uncompressed_size();
    // A stored entry's packed size is also its output size, so it is limited as well.
    if (unpacked > kMaxEntrySize || (method == 0 && packed > kMaxEntrySize))
        throw XlsxError(xlsx_codes::kEntryTooLarge,
                        "Zip entry is too large: " + printable_name(entry->name()));
    const auto source_size = static_cast<std::uint64_t>(std::max<std::int64_t>(source_->size(), 0));
    // Written as a subtraction after the first test so that data_start + packed cannot overflow.
    if (entry->data_start() > source_size || packed > source_size - entry->data_start())
        throw XlsxError(xlsx_codes::kEntryOutsideArchive,
                        "Zip entry lies outside the archive: " + printable_name(entry->name()));
    // E.g. 10 packed bytes may claim at most 10 × 1032 + 1024 = 11,344 unpacked bytes.
    if (method != 0 && unpacked > packed * kMaxDeflateRatio + kRatioSlack)
        throw XlsxError(
            xlsx_codes::kImpossibleRatio,
            "Zip entry has an impossible compression ratio: " + printable_name(entry->name()));
    const auto index = static_cast<std::size_t>(entry - &*Entries().begin());
    // Sized lazily on the first check after an open, one flag per entry.
    if (counted_.size() != Entries().size()) counted_.assign(Entries().size(), false);
    // Each entry is charged once per open, however many streams are made from it.
    if (!counted_[index]) {
        // Budget 100 MB, 90 MB already inflated, a 20 MB part: 90 > 100 − 20, so it throws. The
        // second test avoids computing inflated_ + unpacked.
        if (unpacked > inflate_budget() || inflated_ > inflate_budget() - unpacked)
            throw XlsxError(xlsx_codes::kPackageTooLarge,
                            "Part " + printable_name(entry->name()) + " (" +
                                std::to_string(unpacked >> 20) +
                                " MB) would make the package inflate to more than " +
                                std::to_string(inflate_budget() >> 20) + " MB");
        inflated_ += unpacked;
        counted_[index] = true;
    }
    return entry;
}

std::unique_ptr<ByteStream> TZipArchive::crc_checked(const TZipEntry& entry,
                                                     std::unique_ptr<ByteStream> bytes) const {
    return std::make_unique<TZipCrcStream>(std::move(bytes), entry.central().crc32,
                                           printable_name(entry.name()), warnings_);
}

// nullptr for an unknown entry. The window reads through the archive's shared source_, which must
// outlive the returned stream.
std::unique_ptr<ByteStream> TZipArchive::entry_stream(std::u16string_view name) const {
    const TZipEntry* entry = checked_entry(name);
    if (!entry) return nullptr;
    auto window =
        std::make_unique<TZipSubStream>(*source_, entry->data_start(), entry->compressed_size());
    if (entry->is_stored()) return crc_checked(*entry, std::move(window));
    return crc_checked(
        *entry, std::make_unique<TZLibStream>(std::move(window), entry->uncompressed_size()));
}

// For a stream that is read apart from the archive's own source position.
std::unique_ptr<ByteStream> TZipArchive::detached_entry_stream(std::u16string_view name) const {
    const TZipEntry* entry = checked_entry(name);
    if (!entry) return nullptr;
    // Through offsets into the source where it can give a stream of its own; else a copy.
    std::unique_ptr<ByteStream> stored =
        source_->window(entry->data_start(), entry->compressed_size());
    if (!stored) {
        // The copy's size was checked against the source size above, so it is no larger than the
        // archive.
        auto copy = std::make_unique<OwnedMemoryStream>(
            std::vector<std::uint8_t>(static_cast<std::size_t>(entry->compressed_size())));
        source_->seek(static_cast<std::int64_t>(entry->data_start()), SeekOrigin::Begin);
        if (!source_->read_exact(copy->bytes()))
            throw XlsxError(xlsx_codes::kEntryOutsideArchive,
                            "Zip entry lies outside the archive: " + printable_name(entry->name()));
        stored = std::move(copy);
    }
    if (entry->is_stored()) return crc_checked(*entry, std::move(stored));
    return crc_checked(
        *entry, std::make_unique<TZLibStream>(std::move(stored), entry->uncompressed_size()));
}

// Locked because streams from one archive may report from several threads; texts returns a copy
// taken under the lock.
void ZipWarnings::add(std::string text) {
    std::lock_guard lock(mutex_);
    texts_.push_back(std::move(text));
}

std::vector<std::string> ZipWarnings::texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
}

TZipCrcStream::TZipCrcStream(std::unique_ptr<ByteStream> bytes, std::uint32_t expected,
                             std::string part, std::shared_ptr<ZipWarnings> warnings)
    : bytes_(std::move(bytes)),
      expected_(expected),
      part_(std::move(part)),
      warnings_(std::move(warnings)) {}

// The CRC covers the bytes in the order they are read. It is compared on the read that brings the
// inner stream to its end, and a mismatch becomes a warning, not an exception.
std::size_t TZipCrcStream::read(std::span<std::uint8_t> buffer) {
    const std::size_t n = bytes_->read(buffer);
    if (!checking_) return n;
    crc_ = static_cast<std::uint32_t>(crc32(crc_, buffer.data(), static_cast<uInt>(n)));
    if (bytes_->position() < bytes_->size()) return n;
    checking_ = false;
    if (crc_ != expected_)
        warnings_->add("Part " + part_ + " is damaged: its bytes have the CRC-32 " + hex32(crc_) +
                       ", the archive gives " + hex32(expected_));
    return n;
}

// Any seek that moves the position turns checking off for good; a seek to the same place keeps it.
std::int64_t TZipCrcStream::seek(std::int64_t offset, SeekOrigin origin) {
    const std::int64_t before = bytes_->position();
    const std::int64_t at = bytes_->seek(offset, origin);
    if (at != before) checking_ = false;  // the bytes are no longer read in order
    return at;
}

// Seeks the shared source to its own absolute position before every read, so several windows over
// one source can be read in turns.
std::size_t TZipSubStream::read(std::span<std::uint8_t> buffer) {
    if (position_ >= length_) return 0;
    const std::uint64_t want = std::min<std::uint64_t>(buffer.size(), length_ - position_);
    source_.seek(static_cast<std::int64_t>(start_ + position_), SeekOrigin::Begin);
    std::size_t n = source_.read(buffer.first(static_cast<std::size_t>(want)));
    position_ += n;
    return n;
}

// A negative target turns into a huge unsigned value here and is refused like one past the end.
std::int64_t TZipSubStream::seek(std::int64_t offset, SeekOrigin origin) {
    std::int64_t target = seek_target(offset, origin, static_cast<std::int64_t>(position_),
                                      static_cast<std::int64_t>(length_));
    if (static_cast<std::uint64_t>(target) > length_)
        throw XlsxError(xlsx_codes::kInvalidPosition, "invalid position");
    position_ = static_cast<std::uint64_t>(target);
    return target;
}

// Kept on the heap so the z_stream and its input block stay at a fixed address.
struct TZLibStream::State {
    z_stream zs{};
    std::array<std::uint8_t, kInputBlock> input{};
};

TZLibStream::TZLibStream(std::unique_ptr<ByteStream> compressed, std::uint64_t expected_size)
    : compressed_(std::move(compressed)),
      state_(std::make_unique<State>()),
      expected_size_(expected_size) {
    // Negative window bits: raw Deflate without the zlib header, 15-bit window.
    if (inflateInit2(&state_->zs, -MAX_WBITS) != Z_OK) {
        state_.reset();
        throw XlsxError(xlsx_codes::kDecompressionError, "Decompression error: out of memory");
    }
}

TZLibStream::~TZLibStream() {
    if (state_) inflateEnd(&state_->zs);
}

void TZLibStream::fail(const std::string& detail) const {
    throw XlsxError(xlsx_codes::kDecompressionError, "Decompression error: " + detail);
}

// Inflates into the caller's buffer until it is full or the stream ends. Input is refilled only
// when zlib has used all of it, and a 0-byte read marks the input as ended.
std::size_t TZLibStream::read(std::span<std::uint8_t> buffer) {
    z_stream& zs = state_->zs;
    std::size_t done = 0;
    std::uint8_t scratch = 0;
    while (done < buffer.size() && !finished_) {
        if (zs.avail_in == 0 && !input_ended_) {
            std::size_t n = compressed_->read(state_->input);
            zs.next_in = state_->input.data();
            zs.avail_in = static_cast<uInt>(n);
            if (n == 0) input_ended_ = true;
        }
        // Output is capped at the declared size; once it is reached, one scratch byte shows
        // whether the data really ends there.
        const std::uint64_t left = expected_size_ - produced_;
        // Declared size 100 with 100 produced: left is 0, so inflate writes at most into one
        // scratch byte, and any byte it gives there is an error.
        std::uint8_t* out = left == 0 ? &scratch : buffer.data() + done;
        const std::size_t room = left == 0
                                     ? 1
                                     : static_cast<std::size_t>(std::min<std::uint64_t>(
                                           {buffer.size() - done, left, std::uint64_t{UINT_MAX}}));
        zs.next_out = out;
        zs.avail_out = static_cast<uInt>(room);
        const uInt in_before = zs.avail_in;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const std::size_t got = room - zs.avail_out;
        if (left == 0 && got > 0) fail("data longer than the declared size");
        done += got;
        produced_ += got;
        // Consumed input counts as progress even when no output appears, as with block headers.
        const bool progress = got > 0 || zs.avail_in != in_before;
        if (rc == Z_STREAM_END) {
            finished_ = true;
            // Reaching the end of the Deflate data early is as much an error as running past the
            // declared size.
            if (produced_ != expected_size_) fail("data shorter than the declared size");
        } else if (rc == Z_OK || rc == Z_BUF_ERROR) {
            // Without progress only more input can help; the loop reads it when there is any.
            if (!progress && input_ended_) fail("unexpected end of compressed data");
            if (!progress && zs.avail_in != 0) fail("inflate makes no progress");
        } else {
            // Any other zlib code: its message when there is one, else the generic text for the
            // code.
            fail(zs.msg ? zs.msg : zError(rc));
        }
    }
    return done;
}

void TZLibStream::write(std::span<const std::uint8_t>) {
    throw XlsxError(xlsx_codes::kWriteDecompressStream, "You can write into decompress stream!");
}

// Only a seek that leaves the position where it is succeeds; the position is the count of bytes
// produced so far.
std::int64_t TZLibStream::seek(std::int64_t offset, SeekOrigin origin) {
    const auto here = static_cast<std::int64_t>(produced_);
    const bool stays = (origin == SeekOrigin::Current && offset == 0) ||
                       (origin == SeekOrigin::Begin && offset == here) ||
                       (origin == SeekOrigin::End && size() + offset == here);
    if (!stays) throw XlsxError(xlsx_codes::kUnsupportedFeature, "Seek: Unsupported feature");
    return here;
}

// ZIP archive reader: reads the central directory of an archive held in a seekable byte stream
// and hands out, per entry name, a read-only stream of the entry's bytes — stored entries through
// a window onto the source, deflated ones inflated on the fly with zlib. Failures raise XlsxError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xlsx/byte_stream.h"

// End of central directory record (22 bytes plus the comment, which is not read).
struct TEndOfCentralDirectoryRecord {
    std::uint16_t disk_number = 0;
    std::uint16_t central_directory_disk = 0;
    std::uint16_t entries_on_disk = 0;
    std::uint16_t total_entries = 0;
    std::uint32_t central_directory_size = 0;
    std::uint32_t central_directory_offset = 0;
    std::uint16_t comment_length = 0;
};

// Central directory file header (46 bytes plus name, extra field and comment).
struct TCentralDirectoryFile {
    std::uint16_t version_made_by = 0;
    std::uint16_t version_needed = 0;
    std::uint16_t flags = 0;
    std::uint16_t compression_method = 0;
    std::uint32_t modified = 0;  // DOS time and date
    std::uint32_t crc32 = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t uncompressed_size = 0;
    std::uint16_t name_length = 0;
    std::uint16_t extra_length = 0;
    std::uint16_t comment_length = 0;
    std::uint16_t disk_number_start = 0;
    std::uint16_t internal_attributes = 0;
    std::uint32_t external_attributes = 0;
    std::uint32_t local_header_offset = 0;
    std::string file_name;  // the name's bytes as stored
};

// Local file header (30 bytes plus name and extra field).
struct TLocalFile {
    std::uint16_t version_needed = 0;
    std::uint16_t flags = 0;
    std::uint16_t compression_method = 0;
    std::uint32_t modified = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressed_size = 0;    // 0 when the entry has a data descriptor
    std::uint32_t uncompressed_size = 0;  // likewise
    std::uint16_t name_length = 0;
    std::uint16_t extra_length = 0;
};

// Largest uncompressed entry the reader hands out; a workbook part beyond it is refused as
// damaged or hostile rather than inflated.
inline constexpr std::uint32_t kMaxEntrySize = 1u << 30;

// The most bytes the entries handed out from one archive may inflate to together, so that a small
// hostile package cannot have the reader inflate gigabytes part after part. Process-wide; a
// program raises it when its user asks to read larger packages.
inline constexpr std::uint64_t kDefaultInflateBudget = std::uint64_t{2} << 30;
std::uint64_t& inflate_budget();

// The name as looked up: "\" becomes "/", anything up to a ":/" after the first character is
// dropped, and so is one leading "/".
std::u16string normalize_zip_name(std::u16string_view name);
// The index key: the normalized name lower-cased in ASCII (A–Z only).
std::u16string zip_name_key(std::u16string_view name);

class TZipEntry {
public:
    TZipEntry(TCentralDirectoryFile central, std::u16string name)
        : central_(std::move(central)), name_(std::move(name)) {}

    const TCentralDirectoryFile& central() const { return central_; }
    const TLocalFile& local() const { return local_; }
    // The stored name converted to text (UTF-8 when the entry's flags say so, otherwise the
    // ANSI code page of the regional settings); not normalized.
    const std::u16string& name() const { return name_; }
    // Offset of the entry's data in the source: local header + 30 + its name and extra field.
    std::uint64_t data_start() const { return data_start_; }
    bool is_folder() const { return (central_.external_attributes & 0x10) != 0; }
    bool is_stored() const { return (central_.compression_method & 0xFF) == 0; }
    // Sizes come from the central header, which holds them even when the local header defers
    // them to a data descriptor.
    std::uint32_t compressed_size() const { return central_.compressed_size; }
    std::uint32_t uncompressed_size() const { return central_.uncompressed_size; }

private:
    friend class TCentralDirectory;
    TCentralDirectoryFile central_;
    TLocalFile local_;
    std::u16string name_;
    std::uint64_t data_start_ = 0;
};

class TZipEntries {
public:
    std::size_t size() const { return entries_.size(); }
    const TZipEntry& operator[](std::size_t i) const { return entries_[i]; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    // The entry whose key equals the name's key (the later one of equal keys), or nullptr.
    const TZipEntry* find(std::u16string_view name) const;
    bool exists(std::u16string_view name) const { return find(name) != nullptr; }
    // Uncompressed size from the central header; 0 when there is no such entry.
    std::uint32_t uncompressed_size(std::u16string_view name) const;

private:
    friend class TCentralDirectory;
    void clear();
    void add(TZipEntry entry);
    std::vector<TZipEntry> entries_;
    std::unordered_map<std::u16string, std::size_t> index_;
};

class TCentralDirectory {
public:
    // Locates the end record and reads every central and local header; raises
    // kCantOpenZipArchive ("Can't open zip archive") when one is missing or misplaced.
    void read(ByteStream& source);
    const TEndOfCentralDirectoryRecord& end_record() const { return end_record_; }
    const TZipEntries& entries() const { return entries_; }

private:
    TEndOfCentralDirectoryRecord end_record_;
    TZipEntries entries_;
};

// What reading the entries of an archive noticed without failing: an entry whose bytes do not
// match the CRC-32 the directory gives. Shared with the entry streams, which may be read on other
// threads and outlive the archive.
class ZipWarnings {
public:
    void add(std::string text);
    std::vector<std::string> texts() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

class TZipArchive {
public:
    TZipArchive() = default;
    TZipArchive(const TZipArchive&) = delete;
    TZipArchive& operator=(const TZipArchive&) = delete;

    // Reads the directory of the archive in `source`, which stays the caller's and must outlive
    // the archive and every entry stream; raises kCantOpenZipArchive.
    void open(ByteStream& source);
    // In memory: `bytes` must outlive the archive and its entry streams.
    void open(std::span<const std::uint8_t> bytes);
    // From a file, which the archive keeps open; raises kCantOpenFile or kCantOpenZipArchive.
    void open_file(const std::filesystem::path& path);

    bool is_open() const { return source_ != nullptr; }
    const TZipEntries& Entries() const { return directory_.entries(); }

    // A read-only stream of the named entry's uncompressed bytes, or nullptr when no entry has the
    // name's key. Once every byte of it has been read in order, a CRC-32 that does not match the
    // directory's is added to Warnings() (entries are not refused for it: the bytes may still
    // read as a whole part). Raises kFolderStream, kUnsupportedCompression, kEntryTooLarge,
    // kImpossibleRatio, kEncryptedEntry, kEntryOutsideArchive, or kPackageTooLarge when the
    // entries handed out so far (each counted once) would inflate past inflate_budget(). The stream
    // reads through the archive's source: it must not outlive the archive.
    std::unique_ptr<ByteStream> entry_stream(std::u16string_view name) const;
    // The same, but independent of the archive's source, so the stream may be read on another
    // thread while the archive goes on reading other entries: the entry's stored bytes are read
    // through a window of the source where it gives one (a file, bytes in memory), otherwise
    // copied into memory first. It may outlive the archive (not bytes in memory it reads).
    std::unique_ptr<ByteStream> detached_entry_stream(std::u16string_view name) const;

    // What the entries read so far noticed, in order: "Part xl/worksheets/sheet1.xml is damaged:
    // ...". Emptied by open.
    std::vector<std::string> Warnings() const { return warnings_->texts(); }

private:
    // The named entry after the checks entry_stream describes, or nullptr when there is none.
    const TZipEntry* checked_entry(std::u16string_view name) const;
    // The entry's bytes with their CRC-32 checked as they are read.
    std::unique_ptr<ByteStream> crc_checked(const TZipEntry& entry,
                                            std::unique_ptr<ByteStream> bytes) const;

    std::shared_ptr<ZipWarnings> warnings_ = std::make_shared<ZipWarnings>();
    std::unique_ptr<ByteStream> owned_source_;
    ByteStream* source_ = nullptr;
    TCentralDirectory directory_;
    // What the entries handed out so far inflate to, and which ones they were.
    mutable std::uint64_t inflated_ = 0;
    mutable std::vector<bool> counted_;
};

// Window onto part of a source stream (a stored entry, or the compressed bytes of a deflated
// one). Each read positions the source first, so several windows can share one source.
class TZipSubStream final : public ByteStream {
public:
    TZipSubStream(ByteStream& source, std::uint64_t start, std::uint64_t length)
        : source_(source), start_(start), length_(length) {}
    std::size_t read(std::span<std::uint8_t> buffer) override;
    // Within 0..length: before raises kNegativePosition, beyond kInvalidPosition.
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t size() const override { return static_cast<std::int64_t>(length_); }
    std::int64_t position() const override { return static_cast<std::int64_t>(position_); }

private:
    ByteStream& source_;
    std::uint64_t start_;
    std::uint64_t length_;
    std::uint64_t position_ = 0;
};

// Passes an entry's uncompressed bytes through and computes their CRC-32 while they are read in
// order from the start; once the last byte is read, a value other than `expected` is added to the
// warnings as damage of `part`. A seek elsewhere ends the check.
class TZipCrcStream final : public ByteStream {
public:
    TZipCrcStream(std::unique_ptr<ByteStream> bytes, std::uint32_t expected, std::string part,
                  std::shared_ptr<ZipWarnings> warnings);
    std::size_t read(std::span<std::uint8_t> buffer) override;
    // Refused as the stream underneath refuses it.
    void write(std::span<const std::uint8_t> bytes) override { bytes_->write(bytes); }
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t size() const override { return bytes_->size(); }
    std::int64_t position() const override { return bytes_->position(); }

private:
    std::unique_ptr<ByteStream> bytes_;
    std::uint32_t expected_;
    std::string part_;
    std::shared_ptr<ZipWarnings> warnings_;
    std::uint32_t crc_ = 0;
    bool checking_ = true;
};

// Inflating stream over raw Deflate data (no zlib header), reading its input in 4096-byte
// blocks. The output must come to exactly `expected_size` bytes (the central directory's
// uncompressed size): more, less or damaged data raise kDecompressionError.
class TZLibStream final : public ByteStream {
public:
    TZLibStream(std::unique_ptr<ByteStream> compressed, std::uint64_t expected_size);
    ~TZLibStream() override;
    TZLibStream(const TZLibStream&) = delete;
    TZLibStream& operator=(const TZLibStream&) = delete;

    std::size_t read(std::span<std::uint8_t> buffer) override;
    // Raises kWriteDecompressStream.
    void write(std::span<const std::uint8_t> bytes) override;
    // Only a seek to the current position is accepted; others raise kUnsupportedFeature.
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t size() const override { return static_cast<std::int64_t>(expected_size_); }
    std::int64_t position() const override { return static_cast<std::int64_t>(produced_); }

    static constexpr std::size_t kInputBlock = 4096;

private:
    struct State;
    [[noreturn]] void fail(const std::string& detail) const;
    std::unique_ptr<ByteStream> compressed_;
    std::unique_ptr<State> state_;
    std::uint64_t expected_size_;
    std::uint64_t produced_ = 0;
    bool input_ended_ = false;
    bool finished_ = false;
};

// Compound files (the published Compound File Binary format): a small file system of storages
// and streams inside one file. Reads version 3 (512-byte sectors) and version 4 (4096-byte
// sectors), writes version 3. Stands in for the operating system's structured storage service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result_codes.h"

class CompoundDocument;  // the state shared by every handle of one compound file

enum class CompoundElementType { storage = 1, stream = 2 };

enum class CompoundSeek { set = 0, current = 1, end = 2 };

// Only the compound file code makes handles; the key keeps their constructors to it.
class CompoundHandleKey {
    friend class CompoundStorage;
    friend class CompoundFile;
    CompoundHandleKey() = default;
};

// One child of a storage as enumeration reports it.
struct CompoundElement {
    std::u16string name;
    CompoundElementType type = CompoundElementType::stream;
    std::uint64_t size = 0;  // bytes of a stream; 0 for a storage
};

// An open stream: a byte sequence with its own seek position. Streams opened from a storage are
// read-only; streams created in a new compound file can be written and read.
class CompoundStream {
public:
    CompoundStream(CompoundHandleKey, std::shared_ptr<CompoundDocument> document, std::size_t node,
                   bool writable);
    ~CompoundStream();
    CompoundStream(const CompoundStream&) = delete;
    CompoundStream& operator=(const CompoundStream&) = delete;

    // Reads up to buffer.size() bytes at the position; a short count at the end is no failure.
    int read(std::span<std::uint8_t> buffer, std::size_t& bytes_read);
    // Writes at the position, growing the stream; kAccessDenied on a read-only stream and
    // kTooLarge past the format's stream size limit (then nothing is written).
    int write(std::span<const std::uint8_t> bytes, std::size_t& bytes_written);
    // Moves the position; kInvalidArgument when it would lie before the start.
    int seek(std::int64_t offset, CompoundSeek origin, std::uint64_t& new_position);
    std::uint64_t size() const;
    std::uint64_t position() const { return position_; }

private:
    std::shared_ptr<CompoundDocument> document_;
    std::size_t node_;
    bool writable_;
    std::uint64_t position_ = 0;
};

// An open storage (the root or a sub-storage). Names compare without regard to letter case.
class CompoundStorage {
public:
    CompoundStorage(CompoundHandleKey, std::shared_ptr<CompoundDocument> document,
                    std::size_t node);
    ~CompoundStorage();
    CompoundStorage(const CompoundStorage&) = delete;
    CompoundStorage& operator=(const CompoundStorage&) = delete;

    // Opens a child stream for reading; kElementNotFound when there is no stream of that name,
    // kDamaged when its sector chain or size is broken.
    int open_stream(std::u16string_view name, std::unique_ptr<CompoundStream>& stream);
    // Creates a stream, replacing any child of the same name; kAccessDenied in a file opened
    // for reading, kInvalidName for an empty, too long or ill-formed name.
    int create_stream(std::u16string_view name, std::unique_ptr<CompoundStream>& stream);
    // Opens a child storage; kElementNotFound when there is none of that name.
    int open_storage(std::u16string_view name, std::unique_ptr<CompoundStorage>& storage);
    // Creates a child storage; kAlreadyExists when a child of that name exists.
    int create_storage(std::u16string_view name, std::unique_ptr<CompoundStorage>& storage);
    // The children in enumeration order (the order of the format's sorted directory tree).
    int elements(std::vector<CompoundElement>& out) const;
    // Writes a new compound file out: to its file, or to the memory image. Sub-storages have
    // nothing of their own to commit and succeed. kWriteFault when the file cannot be written.
    int commit();
    // The bytes of a compound file created in memory, as of its last commit.
    std::span<const std::uint8_t> memory_image() const;
    const std::u16string& name() const;

private:
    std::shared_ptr<CompoundDocument> document_;
    std::size_t node_;
};

// Opening and creating roots, and the result codes of every operation: a code that is not
// negative is success.
class CompoundFile {
public:
    // The codes of platform/result_codes.h, by the names the compound file's callers use.
    static constexpr int kOk = platform_codes::kOk;
    static constexpr int kFileNotFound = platform_codes::kFileNotFound;
    static constexpr int kNotCompoundFile = platform_codes::kNotCompoundFile;
    static constexpr int kDamaged = platform_codes::kDamaged;
    static constexpr int kElementNotFound = platform_codes::kElementNotFound;
    static constexpr int kAlreadyExists = platform_codes::kAlreadyExists;
    static constexpr int kInvalidName = platform_codes::kInvalidName;
    static constexpr int kAccessDenied = platform_codes::kAccessDenied;
    static constexpr int kWriteFault = platform_codes::kWriteFault;
    static constexpr int kTooLarge = platform_codes::kTooLarge;
    static constexpr int kInvalidArgument = platform_codes::kInvalidArgument;

    static bool succeeded(int code) { return code >= 0; }

    // A root on a file for reading (the whole file is read at once and the file closed); a file
    // another handle holds exclusively cannot be opened.
    static int open_file(const std::filesystem::path& path, std::unique_ptr<CompoundStorage>& root);
    // A root on a copy of bytes in memory, for reading.
    static int open_bytes(std::span<const std::uint8_t> bytes,
                          std::unique_ptr<CompoundStorage>& root);
    // A new, empty compound file on disk. An existing file is replaced; the file stays held
    // exclusively until the last handle is released, when it is written out unless a commit
    // already did. kAccessDenied when another handle holds it or it cannot be written.
    static int create_file(const std::filesystem::path& path,
                           std::unique_ptr<CompoundStorage>& root);
    // A new, empty compound file in memory; commit() produces its bytes.
    static int create_memory(std::unique_ptr<CompoundStorage>& root);
};

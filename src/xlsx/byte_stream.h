// Read-only byte streams of the XLSX layer: the interface the ZIP archive and the XML reader read
// through, a stream over bytes in memory and one over a file. Failures raise XlsxError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/file_access.h"

enum class SeekOrigin { Begin, Current, End };

class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Reads up to buffer.size() bytes at the position and moves on; returns how many were read,
    // 0 only at the end.
    virtual std::size_t read(std::span<std::uint8_t> buffer) = 0;
    // These streams are read-only: the default raises kUnsupportedFeature ("Unsupported feature").
    virtual void write(std::span<const std::uint8_t> bytes);
    // Moves the position and returns it; a position before 0 raises kNegativePosition.
    virtual std::int64_t seek(std::int64_t offset, SeekOrigin origin) = 0;
    virtual std::int64_t size() const = 0;
    virtual std::int64_t position() const = 0;
    // Reads exactly buffer.size() bytes; false (position undefined) when the stream ends first.
    bool read_exact(std::span<std::uint8_t> buffer);
    // A stream of its own over `length` bytes from `start`, which another thread may read while
    // this one is read and which may outlive this object; nullptr when this stream cannot give
    // one (the default) or the range does not lie within it.
    virtual std::unique_ptr<ByteStream> window(std::uint64_t start, std::uint64_t length) const;
};

// Over bytes owned by the caller, which must outlive the stream.
class MemoryStream final : public ByteStream {
public:
    explicit MemoryStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t read(std::span<std::uint8_t> buffer) override;
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::int64_t position() const override { return position_; }
    // Over the same bytes, which stay the caller's.
    std::unique_ptr<ByteStream> window(std::uint64_t start, std::uint64_t length) const override;

private:
    std::span<const std::uint8_t> bytes_;
    std::int64_t position_ = 0;
};

// Over bytes it owns.
class OwnedMemoryStream final : public ByteStream {
public:
    explicit OwnedMemoryStream(std::vector<std::uint8_t> bytes)
        : bytes_(std::move(bytes)), view_(bytes_) {}
    std::size_t read(std::span<std::uint8_t> buffer) override { return view_.read(buffer); }
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override {
        return view_.seek(offset, origin);
    }
    std::int64_t size() const override { return view_.size(); }
    std::int64_t position() const override { return view_.position(); }
    std::span<std::uint8_t> bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    MemoryStream view_;
};

// Over a file opened for reading through the platform's file access; its size is taken when it
// is opened.
class FileStream final : public ByteStream {
public:
    // Opens the file; raises kCantOpenFile with the platform's message when it cannot.
    static std::unique_ptr<FileStream> open(const std::filesystem::path& path);

    explicit FileStream(ReadOnlyFile file)
        : file_(std::make_shared<const ReadOnlyFile>(std::move(file))) {}

    // Raises kCantOpenFile with the platform's message when a read fails.
    std::size_t read(std::span<std::uint8_t> buffer) override;
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t size() const override { return static_cast<std::int64_t>(file_->size()); }
    std::int64_t position() const override { return position_; }
    // Reads the range through offsets into the same open file (which it keeps open), not a copy.
    std::unique_ptr<ByteStream> window(std::uint64_t start, std::uint64_t length) const override;

private:
    // Shared with the windows: positioned reads need no common position.
    std::shared_ptr<const ReadOnlyFile> file_;
    std::int64_t position_ = 0;
};

// The position a seek asks for, from the origin and the stream's current position and size;
// raises kNegativePosition when it lies before 0.
std::int64_t seek_target(std::int64_t offset, SeekOrigin origin, std::int64_t current,
                         std::int64_t size);

// Over a seekable standard stream, which stays the caller's; position 0 is where the stream stood
// when the wrapper was made. Raises kCantOpenFile when the stream cannot seek or read.
class IStreamByteStream final : public ByteStream {
public:
    explicit IStreamByteStream(std::istream& stream);
    std::size_t read(std::span<std::uint8_t> buffer) override;
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t size() const override { return size_; }
    std::int64_t position() const override { return position_; }

private:
    std::istream& stream_;
    std::int64_t start_ = 0;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
};

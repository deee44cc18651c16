/*
 * Implements the read-only streams declared in the header: one over a caller's bytes in memory,
 * one over an open file, a file-range stream that reads part of that file, and a wrapper around a
 * seekable std::istream. Every seek goes through seek_target, which turns an origin and an offset
 * into an absolute position and refuses positions before 0. A position past the end is kept, and
 * reads there return 0. window() gives an independent stream over a range: memory windows view the
 * same bytes, and file windows share the open file but keep their own position.
 */
#include "xlsx/byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "xlsx/result_codes.h"

// The streams shown here keep this default, so any write on them raises kUnsupportedFeature.
void ByteStream::write(std::span<const std::uint8_t>) {
    throw XlsxError(xlsx_codes::kUnsupportedFeature, "Unsupported feature");
}

// Loops because read() may return fewer bytes than asked (a partial file read, a short gcount); a
// 0 means the end, so on false the position has still moved past whatever was read.
bool ByteStream::read_exact(std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        std::size_t n = read(buffer.subspan(done));
        if (n == 0) return false;
        done += n;
    }
    return true;
}

// Example: End with size 100 and offset -120 gives -20 and raises; Current with current 5 and
// offset 10 gives 15, even beyond the size. The overflow test comes before the sum for positive
// offsets; base is a position or a size, never negative here, so a negative offset cannot
// overflow.
std::int64_t seek_target(std::int64_t offset, SeekOrigin origin, std::int64_t current,
                         std::int64_t size) {
    std::int64_t base = 0;
    switch (origin) {
        case SeekOrigin::Begin:
            base = 0;
            break;
        case SeekOrigin::Current:
            base = current;
            break;
        case SeekOrigin::End:
            base = size;
            break;
    }
    // Offsets come from callers that may have read them from a file: refuse overflow as well.
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) ||
        base + offset < 0)
        throw XlsxError(xlsx_codes::kNegativePosition, "negative position");
    return base + offset;
}

std::size_t MemoryStream::read(std::span<std::uint8_t> buffer) {
    const auto total = static_cast<std::int64_t>(bytes_.size());
    // A seek past the end can leave position_ above the size, so this test, not equality, ends the
    // stream.
    if (position_ >= total) return 0;
    std::size_t n = std::min(buffer.size(), static_cast<std::size_t>(total - position_));
    std::memcpy(buffer.data(), bytes_.data() + position_, n);
    position_ += static_cast<std::int64_t>(n);
    return n;
}

std::int64_t MemoryStream::seek(std::int64_t offset, SeekOrigin origin) {
    position_ = seek_target(offset, origin, position_, size());
    return position_;
}

namespace {

// A range of a file, read through offsets into it.
class FileRangeStream final : public ByteStream {
public:
    // start_ is an absolute offset in the shared file and position_ counts from it, so reads go to
    // start_ + position_ and never disturb the position of the FileStream that made this window.
    FileRangeStream(std::shared_ptr<const ReadOnlyFile> file, std::uint64_t start,
                    std::uint64_t length)
        : file_(std::move(file)), start_(start), length_(length) {}
    std::size_t read(std::span<std::uint8_t> buffer) override {
        // want is clamped to the bytes left in the range, so a read never crosses start_ + length_
        // though the file goes on; read_at may still return fewer.
        if (position_ >= length_ || buffer.empty()) return 0;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length_ - position_));
        std::string error;
        const std::optional<std::size_t> n =
            file_->read_at(start_ + position_, buffer.first(want), error);
        if (!n) throw XlsxError(xlsx_codes::kCantOpenFile, error);
        position_ += *n;
        return *n;
    }
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override {
        // As in the whole file, a position past the end reads nothing.
        const std::int64_t target = seek_target(offset, origin, position(), size());
        position_ = static_cast<std::uint64_t>(target);
        return target;
    }
    std::int64_t size() const override { return static_cast<std::int64_t>(length_); }
    std::int64_t position() const override { return static_cast<std::int64_t>(position_); }

private:
    std::shared_ptr<const ReadOnlyFile> file_;
    std::uint64_t start_;
    std::uint64_t length_;
    std::uint64_t position_ = 0;
};

// Subtracting rather than adding start + length avoids wraparound: start 10, length 5, size 12
// gives 5 <= 2, false, and a huge length cannot wrap back into range.
bool within(std::uint64_t start, std::uint64_t length, std::uint64_t size) {
    return start <= size && length <= size - start;
}

}  // namespace

std::unique_ptr<ByteStream> ByteStream::window(std::uint64_t, std::uint64_t) const {
    return nullptr;
}

std::unique_ptr<ByteStream> MemoryStream::window(std::uint64_t start, std::uint64_t length) const {
    if (!within(start, length, bytes_.size())) return nullptr;
    return std::make_unique<MemoryStream>(
        bytes_.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(length)));
}

std::unique_ptr<ByteStream> FileStream::window(std::uint64_t start, std::uint64_t length) const {
    // Copying file_ shares ownership, so the open file stays open for the window even after this
    // FileStream is destroyed.
    if (!within(start, length, file_->size())) return nullptr;
    return std::make_unique<FileRangeStream>(file_, start, length);
}

std::unique_ptr<FileStream> FileStream::open(const std::filesystem::path& path) {
    std::string error;
    std::optional<ReadOnlyFile> file = ReadOnlyFile::open(path, error);
    if (!file) throw XlsxError(xlsx_codes::kCantOpenFile, error);
    return std::make_unique<FileStream>(std::move(*file));
}

std::size_t FileStream::read(std::span<std::uint8_t> buffer) {
    const auto size = static_cast<std::int64_t>(file_->size());
    if (position_ >= size || buffer.empty()) return 0;
    const std::size_t want = std::min(buffer.size(), static_cast<std::size_t>(size - position_));
    std::string error;
    const std::optional<std::size_t> n =
        file_->read_at(static_cast<std::uint64_t>(position_), buffer.first(want), error);
    if (!n) throw XlsxError(xlsx_codes::kCantOpenFile, error);
    position_ += static_cast<std::int64_t>(*n);
    return *n;
}

std::int64_t FileStream::seek(std::int64_t offset, SeekOrigin origin) {
    position_ = seek_target(offset, origin, position_, size());
    return position_;
}

IStreamByteStream::IStreamByteStream(std::istream& stream) : stream_(stream) {
    // clear() first so flags left by earlier use do not make tellg report -1; where the stream
    // stands becomes position 0, the size is measured from there to the end, and the stream is put
    // back.
    stream_.clear();
    const std::streampos start = stream_.tellg();
    stream_.seekg(0, std::ios::end);
    const std::streampos end = stream_.tellg();
    if (start < 0 || end < 0 || end < start)
        throw XlsxError(xlsx_codes::kCantOpenFile, "Can't read the stream");
    start_ = static_cast<std::int64_t>(start);
    size_ = static_cast<std::int64_t>(end - start);
    stream_.seekg(start);
}

std::size_t IStreamByteStream::read(std::span<std::uint8_t> buffer) {
    if (position_ >= size_ || buffer.empty()) return 0;
    const std::size_t want = std::min(buffer.size(), static_cast<std::size_t>(size_ - position_));
    stream_.clear();
    stream_.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(want));
    const auto got = static_cast<std::size_t>(stream_.gcount());
    // A short gcount is a partial read, but none at all while size_ says bytes remain means the
    // stream no longer yields what its measured size promised.
    if (got == 0) throw XlsxError(xlsx_codes::kCantOpenFile, "Can't read the stream");
    position_ += static_cast<std::int64_t>(got);
    return got;
}

std::int64_t IStreamByteStream::seek(std::int64_t offset, SeekOrigin origin) {
    const std::int64_t target = seek_target(offset, origin, position_, size_);
    if (target != position_) {
        stream_.clear();
        stream_.seekg(static_cast<std::streamoff>(start_ + target));
        if (!stream_) throw XlsxError(xlsx_codes::kCantOpenFile, "Can't seek in the stream");
    }
    position_ = target;
    return position_;
}

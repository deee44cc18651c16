// TXLSBlob, the growable byte buffer of every BIFF record and captured stream, and TXLSBlobList,
// a chain of such buffers that together form one long byte sequence (a record stream being
// written, or a record group being read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CompoundStream;

class TXLSBlob {
public:
    // Allocates `capacity` bytes; when the allocation fails the buffer is empty (capacity 0).
    explicit TXLSBlob(std::size_t capacity = 0);

    std::size_t capacity() const { return bytes_.size(); }
    // Bytes in use; also the append position.
    std::size_t length() const { return length_; }
    // Sets the length, capped at the capacity.
    void set_length(std::size_t length);
    void reset() { length_ = 0; }
    std::span<const std::uint8_t> bytes() const { return std::span(bytes_).first(length_); }
    // The whole allocation, for filling by a reader before set_length.
    std::span<std::uint8_t> storage() { return bytes_; }

    // Appending, growing as needed. Multi-byte values are little-endian; texts have no length
    // prefix (text16 appends UTF-16LE code units).
    void append_u8(std::uint8_t v);
    void append_u16(std::uint16_t v);
    void append_i32(std::int32_t v);
    void append_f64(double v);
    void append_text8(std::string_view text);
    void append_text16(std::u16string_view text);
    void append_bytes(std::span<const std::uint8_t> bytes);
    // Appends a whole buffer, growing to exactly the new length.
    void append_blob(const TXLSBlob& other);

    // Putting at an offset, growing as needed; the length becomes at least the end of the value.
    void put_u8(std::size_t offset, std::uint8_t v);
    void put_u16(std::size_t offset, std::uint16_t v);
    void put_i32(std::size_t offset, std::int32_t v);
    void put_f64(std::size_t offset, double v);
    void put_text8(std::size_t offset, std::string_view text);
    void put_text16(std::size_t offset, std::u16string_view text);

    // Getting at an offset; a value that does not lie wholly within the length reads as 0.
    std::uint8_t get_u8(std::size_t offset) const;
    std::uint16_t get_u16(std::size_t offset) const;
    std::int32_t get_i32(std::size_t offset) const;
    double get_f64(std::size_t offset) const;
    // The bytes from the offset to the end as 8-bit text or UTF-16 text, cut at the first NUL.
    std::string text8_at(std::size_t offset) const;
    std::u16string text16_at(std::size_t offset) const;

    // Copies `count` bytes of `source` from `source_offset` to the append position (or to
    // `target_offset`); the length becomes the larger of the old length and the copy's end.
    // Bytes beyond the source's length are not copied.
    void copy_from(const TXLSBlob& source, std::size_t source_offset, std::size_t count);
    void copy_from(const TXLSBlob& source, std::size_t source_offset, std::size_t count,
                   std::size_t target_offset);
    // Sets `count` bytes from `offset` to `value`, growing as needed.
    void fill(std::size_t offset, std::size_t count, std::uint8_t value);
    // Zeroes the whole capacity (the length stays).
    void zero();

    // Writes the used bytes to a stream: 1 when all were written, else -1.
    int write_to(CompoundStream& stream) const;

private:
    std::span<std::uint8_t> room(std::size_t offset, std::size_t count);
    void grow(std::size_t needed);

    std::vector<std::uint8_t> bytes_;  // size() is the capacity; grown bytes are zero
    std::size_t length_ = 0;
};

class TXLSBlobList {
public:
    static constexpr std::size_t kChunkSize = 4048;

    // Copies the blob's bytes to the end of the sequence, filling the last chunk and starting
    // new kChunkSize-byte chunks; the blob is consumed.
    void Append(std::unique_ptr<TXLSBlob> blob);
    // Appends the bytes of another list the same way.
    void append_list(const TXLSBlobList& other);
    // With index equal to the count the blob itself becomes a new chunk (a record body per
    // chunk; a null blob is an empty chunk); a smaller index replaces that chunk.
    void Put(std::size_t index, std::unique_ptr<TXLSBlob> blob);
    // Empties the list. With `spare`, the chunks are moved there for reuse instead of freed (the
    // record loop reuses one list and its buffers).
    void clear(std::vector<std::unique_ptr<TXLSBlob>>* spare = nullptr);

    std::size_t count() const { return chunks_.size(); }
    // A chunk, or null past the end or for an empty chunk.
    const TXLSBlob* chunk(std::size_t index) const;
    TXLSBlob* chunk(std::size_t index);
    // Bytes held by all chunks.
    std::size_t total() const { return total_; }

    // Writes all chunks in order: 1, or -1 at the first short write.
    int write_to(CompoundStream& stream) const;
    // Copies `count` bytes from logical offset `offset` into a new buffer: 1, or -1 when the
    // range does not lie within the data.
    int copy_range(std::size_t offset, std::size_t count, std::unique_ptr<TXLSBlob>& out) const;

private:
    std::vector<std::unique_ptr<TXLSBlob>> chunks_;
    std::size_t last_fill_ = kChunkSize;  // fill of the last chunk that Append may add to
    std::size_t total_ = 0;
};

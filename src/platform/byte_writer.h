// Little-endian (and big-endian where a format asks for it) writing: appending to a growing byte
// vector, or putting a value at a fixed offset of a buffer the caller has sized.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Serialises integers, doubles and raw bytes in little-endian order in two ways. ByteWriter
// appends through a reference to a caller's vector, so the vector must outlive the writer and
// grows with every call. The le::put_* functions overwrite bytes at a fixed offset of a span the
// caller has already sized. Signed values are written as their two's-complement bits and doubles
// as their IEEE-754 bit pattern, mirroring the reader's get_* functions; the _be variants put the
// most significant byte first.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) { put_le(v); }
    void u32(std::uint32_t v) { put_le(v); }
    void u64(std::uint64_t v) { put_le(v); }
    void i16(std::int16_t v) { put_le(static_cast<std::uint16_t>(v)); }
    void i32(std::int32_t v) { put_le(static_cast<std::uint32_t>(v)); }
    void i64(std::int64_t v) { put_le(static_cast<std::uint64_t>(v)); }
    void f64(double v) { put_le(std::bit_cast<std::uint64_t>(v)); }
    void u32_be(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out_.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    void bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
    // Appends the characters as they are, with no length prefix and no terminator.
    void text(std::string_view s) { out_.insert(out_.end(), s.begin(), s.end()); }
    void fill(std::size_t n, std::uint8_t v) { out_.insert(out_.end(), n, v); }
    // The size of the whole vector, including any bytes it held before this writer was made.
    std::size_t size() const { return out_.size(); }

private:
    // Lowest byte first: u32(0x12345678) appends 78 56 34 12.
    template <typename U>
    void put_le(U v) {
        for (std::size_t i = 0; i < sizeof(U); ++i)
            out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t>& out_;
};

// Fixed-offset writes into a buffer the caller has sized (offset + size <= b.size()).
namespace le {

// No bounds check: an offset past the span's end is undefined behaviour, so the caller's sizing is
// all that keeps these writes in range.
inline void put_u16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_u32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void put_i32(std::span<std::uint8_t> b, std::size_t at, std::int32_t v) {
    put_u32(b, at, static_cast<std::uint32_t>(v));
}
inline void put_u64(std::span<std::uint8_t> b, std::size_t at, std::uint64_t v) {
    for (std::size_t i = 0; i < 8; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void put_i64(std::span<std::uint8_t> b, std::size_t at, std::int64_t v) {
    put_u64(b, at, static_cast<std::uint64_t>(v));
}
inline void put_f64(std::span<std::uint8_t> b, std::size_t at, double v) {
    put_u64(b, at, std::bit_cast<std::uint64_t>(v));
}
// Most significant byte first: 0x12345678 lands as 12 34 56 78 at offsets at to at+3.
inline void put_u32_be(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
inline void put_u16_be(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}

}  // namespace le

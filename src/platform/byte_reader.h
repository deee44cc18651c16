// Little-endian (and, where a format asks for it, big-endian) reading of untrusted bytes: the only
// place where bytes become numbers. Two ways, by the shape of the input:
// - ByteReader walks variable-length input; every read checks what remains first and reports a
//   short input as false instead of reading past the end.
// - le::get_* read at fixed offsets without a check, for a record or header whose size the parser
//   has checked once against the last byte it reads (the BIFF reader's dispatch table holds each
//   record's minimum body size; the compound file's header is 512 bytes).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }
    bool at_end() const { return pos_ == bytes_.size(); }

    bool seek(std::size_t pos) {
        if (pos > bytes_.size()) return false;
        pos_ = pos;
        return true;
    }
    bool skip(std::size_t n) {
        if (remaining() < n) return false;
        pos_ += n;
        return true;
    }
    bool u8(std::uint8_t& v) {
        if (remaining() < 1) return false;
        v = bytes_[pos_++];
        return true;
    }
    bool u16(std::uint16_t& v) { return read_le(v); }
    bool u32(std::uint32_t& v) { return read_le(v); }
    bool u64(std::uint64_t& v) { return read_le(v); }
    bool i16(std::int16_t& v) { return read_signed<std::uint16_t>(v); }
    bool i32(std::int32_t& v) { return read_signed<std::uint32_t>(v); }
    bool i64(std::int64_t& v) { return read_signed<std::uint64_t>(v); }
    bool f64(double& v) {
        std::uint64_t raw = 0;
        if (!u64(raw)) return false;
        v = std::bit_cast<double>(raw);
        return true;
    }
    bool u32_be(std::uint32_t& v) {
        if (remaining() < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | bytes_[pos_ + static_cast<std::size_t>(i)];
        pos_ += 4;
        return true;
    }
    // The next n bytes as a view into the input.
    bool bytes(std::size_t n, std::span<const std::uint8_t>& out) {
        if (remaining() < n) return false;
        out = bytes_.subspan(pos_, n);
        pos_ += n;
        return true;
    }

private:
    template <typename U>
    bool read_le(U& v) {
        if (remaining() < sizeof(U)) return false;
        U value = 0;
        for (std::size_t i = 0; i < sizeof(U); ++i)
            value = static_cast<U>(value | (static_cast<U>(bytes_[pos_ + i]) << (8 * i)));
        v = value;
        pos_ += sizeof(U);
        return true;
    }
    template <typename U, typename S>
    bool read_signed(S& v) {
        U raw = 0;
        if (!read_le(raw)) return false;
        v = static_cast<S>(raw);
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// Fixed-offset reads for callers that have already checked the bounds of a record or header
// (offset + size <= bytes.size() is the caller's invariant).
namespace le {

inline std::uint16_t get_u16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t get_u32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::int32_t get_i32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int32_t>(get_u32(b, at));
}
inline std::uint64_t get_u64(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint64_t>(get_u32(b, at)) |
           (static_cast<std::uint64_t>(get_u32(b, at + 4)) << 32);
}
inline std::int64_t get_i64(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int64_t>(get_u64(b, at));
}
inline double get_f64(std::span<const std::uint8_t> b, std::size_t at) {
    return std::bit_cast<double>(get_u64(b, at));
}
inline std::uint32_t get_u32_be(std::span<const std::uint8_t> b, std::size_t at) {
    return (static_cast<std::uint32_t>(b[at]) << 24) |
           (static_cast<std::uint32_t>(b[at + 1]) << 16) |
           (static_cast<std::uint32_t>(b[at + 2]) << 8) | static_cast<std::uint32_t>(b[at + 3]);
}

}  // namespace le

// Builders for whole workbook streams: record bodies field by field, the common globals and cell
// records in their BIFF5 and BIFF8 layouts, and a stream builder that lays out substreams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record_fixtures.h"

namespace fixtures {

// A record body built field by field, little-endian.
class Body {
public:
    Body& u8(std::uint8_t v) { return put(v, 1); }
    Body& u16(std::uint16_t v) { return put(v, 2); }
    Body& u32(std::uint32_t v) { return put(v, 4); }
    Body& f64(double v) { return put(std::bit_cast<std::uint64_t>(v), 8); }
    Body& text(const std::string& bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Body& text16(const std::u16string& text) {
        for (char16_t c : text)
            u16(static_cast<std::uint16_t>(c));
        return *this;
    }
    Body& zeros(std::size_t n) {
        bytes_.insert(bytes_.end(), n, 0);
        return *this;
    }
    operator Bytes() const { return bytes_; }
    const Bytes& bytes() const { return bytes_; }

private:
    Body& put(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes bytes_;
};

inline constexpr std::uint16_t kBiff5 = 0x0500;
inline constexpr std::uint16_t kBiff8 = 0x0600;
inline constexpr std::uint16_t kMacroSheet = 0x0040;

// A workbook stream of one BIFF version, record by record.
class StreamBuilder {
public:
    explicit StreamBuilder(std::uint16_t version = kBiff8) : version_(version) {}

    StreamBuilder& add(std::uint16_t id, const Bytes& body) {
        Bytes r = record(id, body);
        bytes_.insert(bytes_.end(), r.begin(), r.end());
        return *this;
    }
    // A BOF of the version's size: 16 bytes in BIFF8, 8 in BIFF5.
    StreamBuilder& bof(std::uint16_t type, std::uint16_t version = 0) {
        return add(
            kBof,
            Body().u16(version ? version : version_).u16(type).zeros(version_ >= kBiff8 ? 12 : 4));
    }
    StreamBuilder& eof() { return add(kEof, {}); }

    // BOUNDSHEET: stream position (unused), visibility, sheet type, name (8-bit).
    StreamBuilder& bound_sheet(const std::string& name, std::uint8_t type = 0,
                               std::uint8_t visible = 0) {
        Body b;
        b.u32(0).u8(visible).u8(type).u8(static_cast<std::uint8_t>(name.size()));
        if (version_ >= kBiff8) b.u8(0);
        return add(0x0085, b.text(name));
    }
    // SST with the unique count and the strings as 8-bit text, in one record.
    StreamBuilder& sst(const std::vector<std::string>& strings) {
        Body b;
        b.u32(static_cast<std::uint32_t>(strings.size()))
            .u32(static_cast<std::uint32_t>(strings.size()));
        for (const auto& s : strings)
            b.u16(static_cast<std::uint16_t>(s.size())).u8(0).text(s);
        return add(0x00FC, b);
    }
    // A cell XF (BIFF8 or BIFF5 layout) with a number format, based on the style XF 0.
    StreamBuilder& cell_xf(std::uint16_t number_format) {
        Body b;
        b.u16(0).u16(number_format).u16(0x0001);  // font 0, locked, parent 0
        if (version_ >= kBiff8)
            b.u8(0x20).u8(0).u8(0).u8(0x04).zeros(10);  // used: number format
        else
            b.u8(0x20).u8(0x04).zeros(8);
        return add(0x00E0, b);
    }
    // A style XF (parent 0xFFF).
    StreamBuilder& style_xf() {
        Body b;
        b.u16(0).u16(0).u16(0xFFF5);
        b.zeros(version_ >= kBiff8 ? 14 : 10);
        return add(0x00E0, b);
    }

    // Cell records.
    StreamBuilder& number(int row, int col, int xf, double v) {
        return add(0x0203, head(row, col, xf).f64(v));
    }
    StreamBuilder& rk(int row, int col, int xf, std::uint32_t v) {
        return add(0x027E, head(row, col, xf).u32(v));
    }
    StreamBuilder& label_sst(int row, int col, int xf, std::uint32_t index) {
        return add(0x00FD, head(row, col, xf).u32(index));
    }
    // LABEL with 8-bit characters.
    StreamBuilder& label(int row, int col, int xf, const std::string& text) {
        Body b = head(row, col, xf);
        b.u16(static_cast<std::uint16_t>(text.size()));
        if (version_ >= kBiff8) b.u8(0);
        return add(0x0204, b.text(text));
    }
    StreamBuilder& boolerr(int row, int col, int xf, std::uint8_t value, bool error) {
        return add(0x0205, head(row, col, xf).u8(value).u8(error ? 1 : 0));
    }
    // FORMULA with an 8-byte result, options and the tokens of "1" (tInt 1).
    StreamBuilder& formula(int row, int col, int xf, const Bytes& result, std::uint16_t options) {
        Body b = head(row, col, xf);
        Bytes r = result;
        r.resize(8);
        for (std::uint8_t byte : r)
            b.u8(byte);
        return add(0x0006, b.u16(options).u32(0).u16(3).u8(0x1E).u16(1));
    }
    // FORMULA with an 8-byte result and the given token bytes (their count is added).
    StreamBuilder& formula_tokens(int row, int col, int xf, const Bytes& result,
                                  const Bytes& tokens) {
        Body b = head(row, col, xf);
        Bytes r = result;
        r.resize(8);
        for (std::uint8_t byte : r)
            b.u8(byte);
        b.u16(0).u32(0).u16(static_cast<std::uint16_t>(tokens.size()));
        for (std::uint8_t byte : tokens)
            b.u8(byte);
        return add(0x0006, b);
    }
    StreamBuilder& string(const std::string& text) {
        Body b;
        b.u16(static_cast<std::uint16_t>(text.size()));
        if (version_ >= kBiff8) b.u8(0);
        return add(0x0207, b.text(text));
    }

    const Bytes& bytes() const { return bytes_; }

private:
    static Body head(int row, int col, int xf) {
        return Body()
            .u16(static_cast<std::uint16_t>(row))
            .u16(static_cast<std::uint16_t>(col))
            .u16(static_cast<std::uint16_t>(xf));
    }

    std::uint16_t version_;
    Bytes bytes_;
};

// The 8 result bytes of a FORMULA with a number, a Boolean, a string or an error result.
inline Bytes number_result(double v) {
    return Body().f64(v);
}
inline Bytes special_result(std::uint8_t kind, std::uint8_t value = 0) {
    return Body().u8(kind).u8(0).u8(value).zeros(3).u16(0xFFFF);
}

}  // namespace fixtures

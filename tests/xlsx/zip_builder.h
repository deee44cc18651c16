// Builds ZIP archives byte by byte for the tests: stored or raw-Deflate entries, optional data
// descriptors (sizes 0 in the local header), folder attributes, flags and an archive comment.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_reader.h"
#include "platform/byte_writer.h"

struct ZipFixtureEntry {
    std::string name;
    std::string data;
    std::uint16_t method = 8;       // 0 stored, 8 deflated, anything else as written
    bool data_descriptor = false;   // sizes and CRC after the data, zeros in the local header
    std::uint16_t extra_flags = 0;  // or-ed into the general purpose flags
    std::uint32_t external_attributes = 0;
    // When set, replace what the central header declares (to fake damaged or hostile entries).
    std::int64_t declared_uncompressed = -1;
    std::int64_t declared_compressed = -1;
};

// Raw Deflate (no zlib header) of the bytes.
inline std::string raw_deflate(const std::string& data) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

inline std::vector<std::uint8_t> build_zip(const std::vector<ZipFixtureEntry>& entries,
                                           const std::string& comment = "") {
    std::vector<std::uint8_t> archive;
    std::vector<std::uint8_t> directory;
    ByteWriter out(archive);
    ByteWriter central(directory);
    for (const ZipFixtureEntry& e : entries) {
        const std::string packed = e.method == 8 ? raw_deflate(e.data) : e.data;
        const auto crc = static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        const auto offset = static_cast<std::uint32_t>(out.size());
        const auto flags =
            static_cast<std::uint16_t>((e.data_descriptor ? 0x0008 : 0) | e.extra_flags);
        const auto csize = static_cast<std::uint32_t>(
            e.declared_compressed >= 0 ? e.declared_compressed
                                       : static_cast<std::int64_t>(packed.size()));
        const auto usize = static_cast<std::uint32_t>(
            e.declared_uncompressed >= 0 ? e.declared_uncompressed
                                         : static_cast<std::int64_t>(e.data.size()));
        const auto name_length = static_cast<std::uint16_t>(e.name.size());

        out.u32(0x04034B50);
        out.u16(20);
        out.u16(flags);
        out.u16(e.method);
        out.u32(0x5A210000);  // a fixed DOS time and date
        out.u32(e.data_descriptor ? 0 : crc);
        out.u32(e.data_descriptor ? 0 : csize);
        out.u32(e.data_descriptor ? 0 : usize);
        out.u16(name_length);
        out.u16(0);
        out.text(e.name);
        out.text(packed);
        if (e.data_descriptor) {
            out.u32(0x08074B50);
            out.u32(crc);
            out.u32(csize);
            out.u32(usize);
        }

        central.u32(0x02014B50);
        central.u16(20);
        central.u16(20);
        central.u16(flags);
        central.u16(e.method);
        central.u32(0x5A210000);
        central.u32(crc);
        central.u32(csize);
        central.u32(usize);
        central.u16(name_length);
        central.u16(0);
        central.u16(0);
        central.u16(0);
        central.u16(0);
        central.u32(e.external_attributes);
        central.u32(offset);
        central.text(e.name);
    }
    const auto cd_offset = static_cast<std::uint32_t>(out.size());
    const auto cd_size = static_cast<std::uint32_t>(central.size());
    out.bytes(directory);
    out.u32(0x06054B50);
    out.u16(0);
    out.u16(0);
    out.u16(static_cast<std::uint16_t>(entries.size()));
    out.u16(static_cast<std::uint16_t>(entries.size()));
    out.u32(cd_size);
    out.u32(cd_offset);
    out.u16(static_cast<std::uint16_t>(comment.size()));
    out.text(comment);
    return archive;
}

// Gives the central header of the entry `name` another CRC-32, as a damaged archive would have it;
// false when the archive has no such entry.
inline bool set_central_crc(std::vector<std::uint8_t>& archive, std::string_view name,
                            std::uint32_t crc) {
    const std::span<std::uint8_t> b(archive);
    std::size_t end = b.size() - 22;  // the archives built here have no comment
    std::size_t at = le::get_u32(b, end + 16);
    for (std::size_t left = le::get_u16(b, end + 10); left > 0; --left) {
        const std::size_t name_length = le::get_u16(b, at + 28);
        const std::size_t rest = name_length + le::get_u16(b, at + 30) + le::get_u16(b, at + 32);
        if (std::string_view(reinterpret_cast<const char*>(&b[at + 46]), name_length) == name) {
            le::put_u32(b, at + 16, crc);
            return true;
        }
        at += 46 + rest;
    }
    return false;
}

// Builders for record-stream fixtures: records, BOF bodies, compound files holding streams, and
// a record group handler that follows substreams the way the workbook reader does.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "biff/read_stream.h"
#include "biff/record_loop.h"
#include "biff/result_codes.h"
#include "biff/workbook_file.h"
#include "platform/byte_writer.h"
#include "platform/compound_file.h"

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint16_t kBof = 0x0809;
inline constexpr std::uint16_t kEof = 0x000A;
inline constexpr std::uint16_t kFilePass = 0x002F;
inline constexpr std::uint16_t kGlobals = 0x0005;
inline constexpr std::uint16_t kWorksheet = 0x0010;
inline constexpr std::uint16_t kChart = 0x0020;

inline Bytes record(std::uint16_t id, const Bytes& body) {
    Bytes out;
    ByteWriter w(out);
    w.u16(id);
    w.u16(static_cast<std::uint16_t>(body.size()));
    w.bytes(body);
    return out;
}

inline Bytes filled(std::size_t size, std::uint8_t value) {
    return Bytes(size, value);
}

// A BIFF8 BOF body of 16 bytes for a substream type.
inline Bytes bof_body(std::uint16_t type, std::size_t size = 16) {
    Bytes out;
    ByteWriter w(out);
    w.u16(0x0600);
    w.u16(type);
    w.fill(size > 4 ? size - 4 : 0, 0);
    out.resize(size);
    return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A compound file holding the given streams in its root.
inline Bytes compound_with(const std::map<std::u16string, Bytes>& streams) {
    std::unique_ptr<CompoundStorage> root;
    CompoundFile::create_memory(root);
    for (const auto& [name, bytes] : streams) {
        std::unique_ptr<CompoundStream> s;
        root->create_stream(name, s);
        std::size_t written = 0;
        s->write(bytes, written);
    }
    root->commit();
    auto image = root->memory_image();
    return {image.begin(), image.end()};
}

// One handed-on group: its id, its bodies (empty for a null chunk) and the stream position
// when it was handed on.
struct Group {
    std::uint16_t id;
    std::vector<Bytes> bodies;
    std::uint32_t position;
};

// Follows substreams by BOF and EOF, starts decryption at FILEPASS, records every group.
class TrackingHandler : public RecordGroupHandler {
public:
    explicit TrackingHandler(TXLSReadStream& stream) : stream_(stream) {}

    int handle_group(std::uint16_t id, TXLSBlobList& group) override {
        Group g{id, {}, stream_.Position()};
        for (std::size_t i = 0; i < group.count(); ++i) {
            const TXLSBlob* c = group.chunk(i);
            g.bodies.push_back(c ? Bytes(c->bytes().begin(), c->bytes().end()) : Bytes{});
        }
        groups.push_back(g);
        const Bytes& first = g.bodies.front();
        if (id == kBof && first.size() >= 4) {
            std::uint16_t type = static_cast<std::uint16_t>(first[2] | (first[3] << 8));
            substream = type == kGlobals ? 1 : type == kWorksheet ? 2 : type == kChart ? 3 : 0;
        } else if (id == kEof) {
            substream = 0;
        } else if (id == kFilePass && substream == 1) {
            return stream_.StartDecryption(first);
        }
        return result_for.count(id) ? result_for[id] : biff_codes::kOk;
    }
    bool in_chart_sheet() const override { return substream == 3; }
    bool between_substreams() const override { return substream == 0; }

    int substream = 0;
    std::vector<Group> groups;
    std::map<std::uint16_t, int> result_for;  // handler results to give for ids

private:
    TXLSReadStream& stream_;
};

// A writer that writes one fixed record list.
class FixedWriter : public WorkbookRecordWriter {
public:
    explicit FixedWriter(Bytes stream) : stream_(std::move(stream)) {}
    int WriteBiff() override { return build_result; }
    int WriteLists(CompoundStream& out) override {
        std::size_t n = 0;
        return CompoundFile::succeeded(out.write(stream_, n)) && n == stream_.size()
                   ? biff_codes::kOk
                   : biff_codes::kFail;
    }
    int build_result = biff_codes::kOk;

private:
    Bytes stream_;
};

}  // namespace fixtures

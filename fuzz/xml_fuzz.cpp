// Fuzz target for the XML pull reader. The first byte picks how the input arrives (whole, or in
// small reads so that tokens straddle block ends) and whether elements are passed over with Skip;
// the rest is the document. Every node's name, value and attributes are read and converted.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "xlsx/result_codes.h"
#include "xlsx/xml_reader.h"

namespace {

class ChunkedStream final : public ByteStream {
public:
    ChunkedStream(std::span<const std::uint8_t> bytes, std::size_t chunk)
        : inner_(bytes), chunk_(chunk) {}
    std::size_t read(std::span<std::uint8_t> buffer) override {
        return inner_.read(buffer.first(std::min(buffer.size(), chunk_)));
    }
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override {
        return inner_.seek(offset, origin);
    }
    std::int64_t size() const override { return inner_.size(); }
    std::int64_t position() const override { return inner_.position(); }

private:
    MemoryStream inner_;
    std::size_t chunk_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    static constexpr std::size_t kChunks[] = {1, 3, 64, 1u << 30};
    ChunkedStream stream(std::span(data + 1, size - 1), kChunks[mode & 3]);
    const bool skip = (mode & 4) != 0;
    try {
        TXMLReader reader(stream);
        std::size_t sink = 0;
        bool more = reader.Read();
        while (more) {
            sink += reader.Name().size() + reader.Value().size() +
                    static_cast<std::size_t>(reader.Depth());
            for (int i = 0; i < reader.AttributeCount(); ++i) {
                const TXMLAttribute* a = reader.Attribute(i);
                sink += a->value().size() + (a->as_boolean() ? 1 : 0);
                try {
                    sink += static_cast<std::size_t>(a->as_integer());
                } catch (const XlsxError&) {
                }
                try {
                    sink += a->as_float() > 0 ? 1 : 0;
                } catch (const XlsxError&) {
                }
            }
            if (reader.AttributeCount() > 0 &&
                reader.MoveToAttribute(reader.Attribute(0)->name())) {
                sink += reader.Value().size();
                reader.MoveToElement();
            }
            sink += decode_xstring_escapes(reader.Value()).size();
            more = skip && reader.NodeType() == XmlNodeType::StartElement ? reader.Skip()
                                                                          : reader.Read();
        }
        if (sink == 1) return 0;  // keeps the reads from being optimized away
    } catch (const XlsxError&) {
    }
    return 0;
}

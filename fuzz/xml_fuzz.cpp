// Fuzz target for the XML pull reader. The first byte picks how the input arrives (whole, or in
// small reads so that tokens straddle block ends) and whether elements are passed over with Skip;
// the rest is the document. Every node's name, value and attributes are read and converted. The
// document is then read as a worksheet part twice, rows through the fast path and all through the
// pull reader: the two models must be the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "sheet_paths.h"
#include "xlsx/result_codes.h"
#include "xlsx/xml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    static constexpr std::size_t kChunks[] = {1, 3, 64, 1u << 30};
    sheet_paths::ChunkedStream stream(std::span(data + 1, size - 1), kChunks[mode & 3]);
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
    const std::span<const std::uint8_t> part(data + 1, size - 1);
    const std::size_t chunk = kChunks[mode & 3];
    if (sheet_paths::sheet_model_text(part, true, chunk) !=
        sheet_paths::sheet_model_text(part, false, chunk))
        __builtin_trap();
    return 0;
}

// Fuzz target for the record stream: opens the input as a compound file or a bare BIFF stream,
// runs the record loop with a handler that follows substreams, starts decryption at FILEPASS
// (password "abc" after the default one) and reads a BIFF string from every body; then captures
// the VBA storage and the controls stream.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "biff/biff_string.h"
#include "biff/file_items.h"
#include "biff/read_stream.h"
#include "biff/record_loop.h"
#include "biff/result_codes.h"

namespace {

class FuzzHandler : public RecordGroupHandler {
public:
    explicit FuzzHandler(TXLSReadStream& stream) : stream_(stream) {}

    int handle_group(std::uint16_t id, TXLSBlobList& group) override {
        for (std::size_t i = 0; i < group.count(); ++i) {
            const TXLSBlob* body = group.chunk(i);
            if (!body) continue;
            std::size_t offset = 0;
            ReadBiffString(*body, offset, (id & 1) != 0, (id & 2) != 0);
        }
        std::unique_ptr<TXLSBlob> whole;
        group.copy_range(0, group.total(), whole);
        const TXLSBlob* first = group.chunk(0);
        std::span<const std::uint8_t> b = first ? first->bytes() : std::span<const std::uint8_t>{};
        if (id == 0x0809 && b.size() >= 4) {
            std::uint16_t type = static_cast<std::uint16_t>(b[2] | (b[3] << 8));
            if (substream_ == 0 && type == 0x0005)
                version_ = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
            substream_ = type == 0x0005 ? 1 : type == 0x0020 ? 3 : 2;
        } else if (id == 0x000A) {
            substream_ = 0;
        } else if (id == 0x002F && substream_ == 1) {
            return stream_.StartDecryption(b);
        }
        return biff_codes::kOk;
    }
    bool in_chart_sheet() const override { return substream_ == 3; }
    bool between_substreams() const override { return substream_ == 0; }
    std::uint16_t version() const { return version_; }

private:
    TXLSReadStream& stream_;
    int substream_ = 0;
    std::uint16_t version_ = 0x0600;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TXLSReadStream stream(u"abc");
    if (stream.open_bytes(std::span(data, size)) != biff_codes::kOk) return 0;
    FuzzHandler handler(stream);
    read_record_groups(stream, handler);
    stream.CloseWorkbookStream();
    capture_vba_and_controls(stream, handler.version());
    stream.ReleaseStorage();
    return 0;
}

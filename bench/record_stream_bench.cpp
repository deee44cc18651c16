// Record stream and compound file throughput: a workbook stream of about 10 MB of NUMBER records
// (the bulk of a large sheet) read through the record loop from a compound file, plain and
// RC4-encrypted, and the compound file written and opened around it.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "biff/read_stream.h"
#include "biff/record_loop.h"
#include "biff/result_codes.h"
#include "platform/byte_writer.h"
#include "platform/compound_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kRecords = 550000;  // 18 bytes each

// The FILEPASS body of a workbook encrypted with RC4 and the default password.
const Bytes kRc4FilePass = {0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x4e, 0xcf, 0x3b, 0x2b, 0xe7,
                            0x22, 0x00, 0x4a, 0xc3, 0x53, 0x91, 0xbe, 0x10, 0x61, 0xbf, 0x46,
                            0x0e, 0xf2, 0x38, 0xba, 0xb2, 0x17, 0x36, 0x0b, 0x45, 0x28, 0xf6,
                            0xa2, 0x08, 0x2d, 0x66, 0xc1, 0x6c, 0xa9, 0xc6, 0x32, 0x57, 0x36,
                            0xec, 0x4d, 0x15, 0xd7, 0xf7, 0xe7, 0x37, 0x41, 0x07, 0x42};

void record(ByteWriter& w, std::uint16_t id, const Bytes& body) {
    w.u16(id);
    w.u16(static_cast<std::uint16_t>(body.size()));
    w.bytes(body);
}

Bytes bof(std::uint16_t type) {
    return {0x00, 0x06, static_cast<std::uint8_t>(type), 0, 0, 0, 0, 0};
}

// Globals (with FILEPASS when encrypted) and one sheet of NUMBER records. The bodies are not
// really encrypted: decryption costs the same whatever the bytes are.
Bytes workbook_stream(bool encrypted) {
    Bytes out;
    ByteWriter w(out);
    record(w, 0x0809, bof(0x05));
    if (encrypted) record(w, 0x002F, kRc4FilePass);
    record(w, 0x000A, {});
    record(w, 0x0809, bof(0x10));
    Bytes number(14, 0x3F);
    for (int i = 0; i < kRecords; ++i)
        record(w, 0x0203, number);
    record(w, 0x000A, {});
    return out;
}

Bytes compound_file(const Bytes& stream) {
    std::unique_ptr<CompoundStorage> root;
    CompoundFile::create_memory(root);
    std::unique_ptr<CompoundStream> s;
    root->create_stream(u"Workbook", s);
    std::size_t n = 0;
    s->write(stream, n);
    root->commit();
    auto image = root->memory_image();
    return {image.begin(), image.end()};
}

class CountingHandler : public RecordGroupHandler {
public:
    explicit CountingHandler(TXLSReadStream& stream) : stream_(stream) {}
    int handle_group(std::uint16_t id, TXLSBlobList& group) override {
        ++groups;
        const TXLSBlob* body = group.chunk(0);
        if (id == 0x0809) substream_ = 1;
        if (id == 0x000A) substream_ = 0;
        if (id == 0x002F && body) return stream_.StartDecryption(body->bytes());
        return biff_codes::kOk;
    }
    bool in_chart_sheet() const override { return false; }
    bool between_substreams() const override { return substream_ == 0; }
    std::size_t groups = 0;

private:
    TXLSReadStream& stream_;
    int substream_ = 0;
};

void BM_RecordLoop(benchmark::State& state) {
    Bytes file = compound_file(workbook_stream(state.range(0) != 0));
    for (auto _ : state) {
        TXLSReadStream stream;
        if (stream.open_bytes(file) != biff_codes::kOk) state.SkipWithError("open failed");
        CountingHandler handler(stream);
        if (read_record_groups(stream, handler) != biff_codes::kOk)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(handler.groups);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(file.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRecords);
}
BENCHMARK(BM_RecordLoop)->Arg(0)->Arg(1)->ArgNames({"rc4"})->Unit(benchmark::kMillisecond);

void BM_CompoundWriteAndOpen(benchmark::State& state) {
    Bytes stream = workbook_stream(false);
    for (auto _ : state) {
        Bytes file = compound_file(stream);
        std::unique_ptr<CompoundStorage> root;
        std::unique_ptr<CompoundStream> s;
        CompoundFile::open_bytes(file, root);
        root->open_stream(u"Workbook", s);
        benchmark::DoNotOptimize(s->size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(BM_CompoundWriteAndOpen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Fuzz target for the ZIP archive reader: opens the input as an archive and reads every entry
// (at most 1 MB of each, so that legitimately large entries do not slow the search), with a
// few seeks on the way.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "xlsx/result_codes.h"
#include "xlsx/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TZipArchive archive;
    try {
        archive.open(std::span(data, size));
    } catch (const XlsxError&) {
        return 0;
    }
    std::vector<std::uint8_t> block(4096);
    for (const TZipEntry& entry : archive.Entries()) {
        try {
            (void)archive.Entries().uncompressed_size(entry.name());
            std::unique_ptr<ByteStream> s = archive.entry_stream(entry.name());
            if (!s) continue;
            (void)s->seek(0, SeekOrigin::Current);
            std::size_t total = 0;
            while (total < (1u << 20)) {
                const std::size_t n = s->read(block);
                if (n == 0) break;
                total += n;
            }
            (void)s->seek(0, SeekOrigin::End);
        } catch (const XlsxError&) {
        }
    }
    return 0;
}

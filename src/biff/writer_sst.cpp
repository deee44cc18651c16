// The shared string table as SST and CONTINUE records, split only between characters so that
// every continuation can start with its option byte, and the EXTSST index into it.
#include <algorithm>
#include <vector>

#include "biff/biff_format.h"
#include "biff/writer_context.h"
#include "workbook/string_table.h"

namespace biff_writer {

namespace {

constexpr std::size_t kStringHeader = 3;        // character count and option byte
constexpr std::size_t kMaxCharacters = 0xFFFF;  // the count is a 16-bit word

struct BucketStart {
    std::uint32_t stream_position;
    std::uint16_t record_offset;  // from the start of the record header
};

}  // namespace

void write_shared_strings(OutputList& globals, const TXLSStringTable& strings) {
    const std::size_t limit = globals.limit();
    std::vector<BucketStart> buckets;
    RecordBuilder record(biff_record::kSst, limit);
    record.u32(static_cast<std::uint32_t>(strings.TotalUses()))
        .u32(static_cast<std::uint32_t>(strings.UniqueCount()));

    auto next_record = [&] {
        globals.add(record);
        record = RecordBuilder(biff_record::kContinue, limit);
    };
    auto note_bucket = [&](int number) {
        if (number % TXLSStringTable::kStringsPerExtSstBucket != 0) return;
        const std::size_t offset = kRecordHeaderSize + record.body_length();
        buckets.push_back({static_cast<std::uint32_t>(globals.length() + offset),
                           static_cast<std::uint16_t>(offset)});
    };

    int number = 0;
    for (int index = 1; index <= strings.Count(); ++index) {
        if (strings.WriteIndexOf(index) < 0) continue;
        std::u16string_view text = strings.GetString(index);
        text = text.substr(0, std::min(text.size(), kMaxCharacters));
        const std::size_t needed = kStringHeader + 2 * text.size();
        // A header with fewer than two characters behind it is not worth starting here.
        if (record.body_length() + needed > limit && limit - record.body_length() < 5)
            next_record();
        note_bucket(number++);
        const std::size_t room = (limit - record.body_length() - kStringHeader) / 2;
        const std::size_t first = std::min(text.size(), room);
        record.u16(static_cast<std::uint32_t>(text.size())).u8(1).text16(text.substr(0, first));
        for (std::u16string_view rest = text.substr(first); !rest.empty();) {
            next_record();
            const std::size_t part = std::min(rest.size(), (limit - 1) / 2);
            record.u8(1).text16(rest.substr(0, part));
            rest = rest.substr(part);
        }
    }
    if (record.body_length() > 0) globals.add(record);

    RecordBuilder extsst(biff_record::kExtSst, 2 + 8 * buckets.size());
    extsst.u16(TXLSStringTable::kStringsPerExtSstBucket);
    for (const BucketStart& b : buckets)
        extsst.u32(b.stream_position).u16(b.record_offset).u16(0);
    globals.add(extsst);
}

}  // namespace biff_writer

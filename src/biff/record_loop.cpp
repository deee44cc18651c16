#include "biff/record_loop.h"

#include <memory>
#include <vector>

#include "biff/read_stream.h"
#include "biff/result_codes.h"

int read_record_groups(TXLSReadStream& stream, RecordGroupHandler& handler) {
    int result = biff_codes::kOk;
    TXLSBlobList group;
    // Bodies of groups already handed on, read into again: most records are small, and a new
    // buffer per record would cost more than the rest of the loop. A few are enough: the
    // buffers of a long group (a shared string table of hundreds of records) are freed.
    constexpr std::size_t kMaxSpare = 8;
    std::vector<std::unique_ptr<TXLSBlob>> spare;
    std::uint16_t group_id = 0;
    while (result == biff_codes::kOk) {
        std::uint16_t id = 0, size = 0;
        std::unique_ptr<TXLSBlob> body;
        int read = stream.ReadHeader(id, size);
        if (read == biff_codes::kOk) {
            if (size > 0 && !spare.empty()) {
                body = std::move(spare.back());
                spare.pop_back();
            }
            read = stream.ReadBody(size, body);
        }
        if (read != biff_codes::kOk && read != biff_codes::kEndOfStream) return read;
        bool ended = read == biff_codes::kEndOfStream;
        bool joins = !ended && group.count() > 0 && !handler.in_chart_sheet() &&
                     (id == kRecordContinue ||
                      (group_id == kRecordMsoDrawingGroup && id == kRecordMsoDrawingGroup));
        if (!joins) {
            if (group.count() > 0) {
                int handled = handler.handle_group(group_id, group);
                if (handled != biff_codes::kOk) result = handled;
                group.clear(&spare);
                if (spare.size() > kMaxSpare) spare.resize(kMaxSpare);
            }
            // A FILEPASS group may just have started decryption.
            stream.decrypt_held_body(body.get());
        }
        if (ended) {
            if (result == biff_codes::kOk) result = biff_codes::kEndOfStream;
            break;
        }
        if (result == biff_codes::kOk) {
            if (group.count() == 0) group_id = id;
            group.Put(group.count(), std::move(body));
        }
    }
    if (result == biff_codes::kEndOfStream && handler.between_substreams()) return biff_codes::kOk;
    return result;
}

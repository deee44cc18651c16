#include "biff/record_loop.h"

#include <memory>

#include "biff/read_stream.h"
#include "biff/result_codes.h"

int read_record_groups(TXLSReadStream& stream, RecordGroupHandler& handler) {
    int result = biff::kOk;
    auto group = std::make_unique<TXLSBlobList>();
    std::uint16_t group_id = 0;
    while (result == biff::kOk) {
        std::uint16_t id = 0, size = 0;
        std::unique_ptr<TXLSBlob> body;
        int read = stream.ReadHeader(id, size);
        if (read == biff::kOk) read = stream.ReadBody(size, body);
        if (read != biff::kOk && read != biff::kEndOfStream) return read;
        bool ended = read == biff::kEndOfStream;
        bool joins = !ended && group->count() > 0 && !handler.in_chart_sheet() &&
                     (id == kRecordContinue || (group_id == kRecordMsoDrawingGroup && id == kRecordMsoDrawingGroup));
        if (!joins) {
            if (group->count() > 0) {
                int handled = handler.handle_group(group_id, *group);
                if (handled != biff::kOk) result = handled;
                group = std::make_unique<TXLSBlobList>();
            }
            // A FILEPASS group may just have started decryption.
            stream.decrypt_held_body(body.get());
        }
        if (ended) {
            if (result == biff::kOk) result = biff::kEndOfStream;
            break;
        }
        if (result == biff::kOk) {
            if (group->count() == 0) group_id = id;
            group->Put(group->count(), std::move(body));
        }
    }
    if (result == biff::kEndOfStream && handler.between_substreams()) return biff::kOk;
    return result;
}

// The record loop: reads a workbook stream record by record and hands each record group (a
// record and the CONTINUE records after it, or a run of MSODRAWINGGROUP records) to a handler.
#pragma once

#include <cstdint>

#include "biff/biff_format.h"
#include "biff/xls_blob.h"

class TXLSReadStream;

inline constexpr std::uint16_t kRecordContinue = biff_record::kContinue;
inline constexpr std::uint16_t kRecordMsoDrawingGroup = biff_record::kMsoDrawingGroup;

// What the loop needs of the reader that consumes the groups.
class RecordGroupHandler {
public:
    virtual ~RecordGroupHandler() = default;
    // One group: the id of its first record and one chunk per record body, in stream order (a
    // null chunk for an empty body). The handler may move the chunks out. 1 goes on; any other
    // result ends the read with it.
    virtual int handle_group(std::uint16_t id, TXLSBlobList& group) = 0;
    // Inside a chart sheet's substream every record is a group of its own.
    virtual bool in_chart_sheet() const = 0;
    // Between substreams (after an EOF) the end of the stream is a clean end.
    virtual bool between_substreams() const = 0;
};

// Runs the loop over an opened stream. A group is handed on only after the record that follows
// it has been read (header and body). Result: 1 when the stream ends between substreams; 100
// when it ends inside one; -1 when a record body is cut off; otherwise the handler's result.
int read_record_groups(TXLSReadStream& stream, RecordGroupHandler& handler);

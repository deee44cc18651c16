// The shared strings part of an .xlsx package ("/xl/sharedStrings.xml"): the texts that string
// cells refer to by their 0-based position. The part may be read on a worker thread while the
// sheets are read: a text not read yet is waited for. The texts go into the workbook's string
// table in file order as the cells ask for them, and are held here only until then.
#pragma once

#include <bitset>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "xlsx/xml_access.h"
#include "xlsx/xml_reader.h"

class TXLSStringTable;

class TXLSXSharedStrings {
public:
    TXLSXSharedStrings() = default;
    // Stops a worker still reading and waits for it.
    ~TXLSXSharedStrings();
    TXLSXSharedStrings(const TXLSXSharedStrings&) = delete;
    TXLSXSharedStrings& operator=(const TXLSXSharedStrings&) = delete;

    // Reads the part: the first "sst" element (none: "ParseSST: 'sst' tag not found!",
    // kSstNotFound) and every "si" item inside it, each item's text joined from its plain text and
    // rich-text runs (phonetic runs left out) with the _xHHHH_ escapes decoded. The "uniqueCount"
    // is only the writer's claim: every item present is read, whatever it says (writers leave it
    // out, and Excel has been seen to announce an item it did not write).
    void Read(TXMLReader& reader);
    // Reads the part the same way on a worker thread, which owns the reader. The worker stays at
    // most a few segments of texts ahead of those taken into the table, so that texts do not pile
    // up here (in the worker's own heap, which the rest of the read could not use again).
    void ReadInBackground(std::unique_ptr<TXMLReader> reader);
    // Lets the worker read to the end and waits for it; raises what its read raised. Nothing
    // when no worker was started.
    void Finish();

    // Texts read so far (all of them after Read or Finish).
    std::size_t Count() const;
    // Where the string table holds the text at a 0-based position: its index, and whether the
    // text holds a line feed (a cell showing it wraps). The texts up to that position's segment go
    // into `table` first, in file order, each with one use this object holds until
    // ReleaseTableUses; their memory here is freed. Index 0 outside 0..Count - 1 once the part is
    // read. While the worker reads, a text not read yet is waited for, and when the read fails
    // before reaching it the failure is raised here. Called from one thread at a time, always
    // with the same table.
    struct TableText {
        int index = 0;
        bool line_feed = false;
    };
    TableText TableEntry(long long position, TXLSStringTable& table);
    // Gives back the uses held for the texts put in the table: the texts no cell took leave it.
    void ReleaseTableUses(TXLSStringTable& table);

private:
    // Texts are handed over in segments: a segment is complete when it is published and never
    // changes after, so the consuming thread may use it without a lock.
    struct Segment {
        std::u16string pool;              // its texts, one after the other
        std::vector<std::uint32_t> ends;  // where each text ends in the pool
        std::vector<std::uint32_t> hashes;
    };
    static constexpr std::size_t kSegmentItems = 4096;
    static constexpr std::size_t kSegmentsAhead = 4;

    void read_items(TXMLReader& reader, const std::stop_token& stop);
    void publish(Segment& segment, const std::stop_token& stop);
    // Takes the next published segment, waiting for the worker; nothing when the read ended
    // before it (raising the read's failure, if any).
    std::unique_ptr<const Segment> take_next_segment();
    void clear();

    // Shared with the worker, under mutex_.
    mutable std::mutex mutex_;
    mutable std::condition_variable published_;
    std::condition_variable_any room_;                      // the worker waits here for room
    std::vector<std::unique_ptr<const Segment>> segments_;  // taken ones are empty
    std::size_t taken_segments_ = 0;
    std::size_t items_ = 0;
    bool reading_ = false;
    bool bounded_ = false;  // the worker waits for segments to be taken
    std::exception_ptr failure_;

    // Where the table holds the texts of a segment taken: mostly one run of new entries, then
    // only the first index is kept.
    struct TakenSegment {
        std::int32_t first = 0;
        std::unique_ptr<std::int32_t[]> indexes;  // when they are not first, first + 1, ...
        std::bitset<kSegmentItems> line_feeds;
        TableText at(std::size_t k) const {
            return {indexes ? indexes[k] : first + static_cast<std::int32_t>(k), line_feeds[k]};
        }
    };

    // The consuming thread's.
    std::vector<TakenSegment> taken_;
    std::size_t taken_items_ = 0;
    bool all_taken_ = false;

    std::unique_ptr<TXMLReader> part_;  // the worker's
    std::jthread worker_;
};

// The text of a cell or string item read as UTF-8, as UTF-16 with the _xHHHH_ escapes of
// spreadsheet text decoded ("_x000D_" a carriage return, "_x005F_" a literal underscore).
void append_spreadsheet_text(std::string_view utf8, std::u16string& out);

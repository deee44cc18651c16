// The shared strings part of an .xlsx package ("/xl/sharedStrings.xml"): the texts that string
// cells refer to by their 0-based position, held for the whole read. The part may be read on a
// worker thread while the sheets are read: a text not read yet is waited for.
#pragma once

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
    // Reads the part the same way on a worker thread, which owns the reader.
    void ReadInBackground(std::unique_ptr<TXMLReader> reader);
    // Waits for the worker; raises what its read raised. Nothing when no worker was started.
    void Finish();

    // Texts read so far (all of them after Read or Finish).
    std::size_t Count() const;
    // The text at a 0-based position; empty outside 0..Count - 1 once the part is read. While the
    // worker reads, a text not read yet is waited for, and when the read fails before reaching
    // it the failure is raised here. Called from one thread only (the one that started the read);
    // the view stays valid as long as the object.
    std::u16string_view At(long long index) const;
    // The same with the text's hash in the workbook's string table (TXLSStringTable::Hash),
    // worked out while the part was read.
    std::u16string_view At(long long index, std::uint32_t& hash) const;

private:
    // Texts are handed over in segments: a segment is complete when it is published and never
    // changes after, so the reading thread may use it without a lock.
    struct Segment {
        std::u16string pool;              // its texts, one after the other
        std::vector<std::uint32_t> ends;  // where each text ends in the pool
        std::vector<std::uint32_t> hashes;
    };
    static constexpr std::size_t kSegmentItems = 4096;

    void read_items(TXMLReader& reader, const std::stop_token& stop);
    void publish(Segment& segment);
    // Brings seen_ up to what the worker published, waiting until it holds more than `index`
    // texts or the read ended.
    void catch_up(std::size_t index) const;

    // Shared with the worker, under mutex_.
    mutable std::mutex mutex_;
    mutable std::condition_variable published_;
    std::vector<std::unique_ptr<const Segment>> segments_;
    std::size_t items_ = 0;
    bool reading_ = false;
    std::exception_ptr failure_;

    // The reading thread's own copy of the published segments, and their texts.
    mutable std::vector<const Segment*> seen_;
    mutable std::size_t seen_items_ = 0;

    std::unique_ptr<TXMLReader> part_;  // the worker's
    std::jthread worker_;
};

// The text of a cell or string item read as UTF-8, as UTF-16 with the _xHHHH_ escapes of
// spreadsheet text decoded ("_x000D_" a carriage return, "_x005F_" a literal underscore).
void append_spreadsheet_text(std::string_view utf8, std::u16string& out);

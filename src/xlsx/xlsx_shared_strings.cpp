/*
 * Reads the shared strings part into segments of up to 4096 texts, either on the calling thread or
 * on a jthread worker, and hands them to the consuming thread, which adds them to the workbook's
 * string table in file order. The worker publishes each finished segment under mutex_ and waits on
 * room_ while four segments are published and not yet taken. The consumer waits on published_ for
 * the next one. A worker's exception is kept in failure_ and raised by Finish, or by TableEntry
 * once the read has ended short of a position.
 */
#include "xlsx/xlsx_shared_strings.h"

#include <cstring>
#include <utility>

#include "workbook/string_table.h"
#include "xlsx/result_codes.h"

using namespace xml_access;

namespace {

// Ends a worker's read when its owner goes away.
struct ReadStopped {};

}  // namespace

void append_spreadsheet_text(std::string_view utf8, std::u16string& out) {
    const std::size_t start = out.size();
    append_utf8_as_utf16(utf8, out);
    // Most texts hold no escape; only those that may are decoded again.
    if (utf8.find("_x") == std::string_view::npos) return;
    // Only the tail appended by this call, from `start`, is decoded and put back, so text already
    // in `out` is never decoded a second time: appending "a_x000D_b" to "xy" decodes only what
    // follows position 2.
    const std::u16string decoded = decode_xstring_escapes(std::u16string_view(out).substr(start));
    out.resize(start);
    out += decoded;
}

TXLSXSharedStrings::~TXLSXSharedStrings() = default;

void TXLSXSharedStrings::clear() {
    // Finish comes before the lock because it joins the worker, which takes mutex_ itself. It also
    // leaves bounded_ false, which Read relies on.
    Finish();
    std::lock_guard lock(mutex_);
    segments_.clear();
    taken_segments_ = 0;
    items_ = 0;
    failure_ = nullptr;
    taken_.clear();
    taken_items_ = 0;
    all_taken_ = false;
}

void TXLSXSharedStrings::Read(TXMLReader& reader) {
    // With bounded_ false after clear and a default stop_token that is never stopped, publish
    // never waits here: every segment queues up until TableEntry takes it, and reading_ stays
    // false, so take_next_segment never blocks.
    clear();
    read_items(reader, std::stop_token());
}

void TXLSXSharedStrings::ReadInBackground(std::unique_ptr<TXMLReader> reader) {
    clear();
    {
        std::lock_guard lock(mutex_);
        reading_ = true;
        bounded_ = true;
    }
    part_ = std::move(reader);
    worker_ = std::jthread([this](std::stop_token stop) {
        try {
            // A stop requested by jthread's destructor surfaces as ReadStopped out of publish or
            // the item loop, and the catch keeps it as failure_ like any other exception.
            read_items(*part_, stop);
        } catch (...) {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
        }
        {
            // reading_ is cleared only after failure_ is set, so a consumer woken by published_
            // sees the failure together with the end of the read.
            std::lock_guard lock(mutex_);
            reading_ = false;
        }
        published_.notify_all();
    });
}

void TXLSXSharedStrings::Finish() {
    {
        std::lock_guard lock(mutex_);
        // Clearing bounded_ frees a worker blocked in publish, so the join below cannot wait on
        // room that will never come. std::exchange raises a failure once and leaves failure_
        // empty.
        bounded_ = false;
    }
    room_.notify_all();
    if (worker_.joinable()) worker_.join();
    part_.reset();
    std::lock_guard lock(mutex_);
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void TXLSXSharedStrings::read_items(TXMLReader& reader, const std::stop_token& stop) {
    PartNamespaces names;
    bool root = true;
    bool found = false;
    while (reader.Read()) {
        if (reader.NodeType() != XmlNodeType::StartElement) continue;
        // Namespace prefixes are learned from the first start element, the root; the search then
        // goes on to the first element whose local name is "sst".
        if (root) {
            names.learn(reader);
            root = false;
        }
        if (names.local(reader.Name()) == "sst") {
            found = true;
            break;
        }
    }
    if (!found) throw XlsxError(xlsx_codes::kSstNotFound, "ParseSST: 'sst' tag not found!");
    std::string utf8;
    Segment segment;
    for_each_child(reader, [&] {
        if (names.local(reader.Name()) != "si") return false;
        // Checked once per item, so a stop during a long part ends the read within one item.
        if (stop.stop_requested()) throw ReadStopped();
        utf8.clear();
        append_string_item_text(reader, utf8);
        // Texts lie back to back in the pool: item k spans from ends[k - 1] (0 for the first) to
        // ends[k].
        const std::size_t begin = segment.pool.size();
        append_spreadsheet_text(utf8, segment.pool);
        // Hashed here, on the worker, so that the cells' store need not hash the text again.
        segment.hashes.push_back(
            TXLSStringTable::Hash(std::u16string_view(segment.pool).substr(begin)));
        segment.ends.push_back(static_cast<std::uint32_t>(segment.pool.size()));
        if (segment.ends.size() == kSegmentItems) publish(segment, stop);
        return true;
    });
    // A part whose item count is a multiple of 4096 publishes no empty segment; the consumer
    // learns of the end when take_next_segment finds reading_ false.
    if (!segment.ends.empty()) publish(segment, stop);
}

void TXLSXSharedStrings::publish(Segment& segment, const std::stop_token& stop) {
    // The finished segment becomes immutable as a const Segment, and the caller's is reset and
    // reserved again for the next 4096 items.
    segment.pool.shrink_to_fit();
    auto done = std::make_unique<const Segment>(std::move(segment));
    segment = Segment();
    segment.ends.reserve(kSegmentItems);
    segment.hashes.reserve(kSegmentItems);
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, stop, [&] {
            // The difference is the number of segments published and not yet taken: with 6
            // published and 2 taken, 4 are ahead and the worker waits.
            return !bounded_ || segments_.size() - taken_segments_ < kSegmentsAhead;
        });
        // The wait also returns on a stop, with room possibly still lacking; throwing here leaves
        // the segment unpublished.
        if (stop.stop_requested()) throw ReadStopped();
        items_ += done->ends.size();
        segments_.push_back(std::move(done));
    }
    published_.notify_all();
}

std::unique_ptr<const TXLSXSharedStrings::Segment> TXLSXSharedStrings::take_next_segment() {
    // Segments are taken strictly in order, and taken_ holds one entry per segment taken, so its
    // size is the index of the next one. Taken slots of segments_ are left moved-from.
    const std::size_t next = taken_.size();
    std::unique_ptr<const Segment> segment;
    {
        std::unique_lock lock(mutex_);
        published_.wait(lock, [&] { return segments_.size() > next || !reading_; });
        if (segments_.size() <= next) {
            // failure_ is left set, so Finish raises the same failure again.
            if (failure_) std::rethrow_exception(failure_);
            return nullptr;
        }
        segment = std::move(segments_[next]);
        ++taken_segments_;
    }
    room_.notify_all();
    return segment;
}

std::size_t TXLSXSharedStrings::Count() const {
    std::lock_guard lock(mutex_);
    return items_;
}

TXLSXSharedStrings::TableText TXLSXSharedStrings::TableEntry(long long position,
                                                             TXLSStringTable& table) {
    if (position < 0) return {};
    const auto i = static_cast<std::size_t>(position);
    // Takes whole segments until the one holding `i` is in: position 5000 takes segments 0 and 1
    // on a first call and answers from taken_[1].at(904). A negative position answers index 0
    // without taking anything.
    while (i >= taken_items_ && !all_taken_) {
        const std::unique_ptr<const Segment> segment = take_next_segment();
        if (!segment) {
            all_taken_ = true;
            break;
        }
        const std::size_t count = segment->ends.size();
        TakenSegment& taken = taken_.emplace_back();
        taken.indexes = std::make_unique<std::int32_t[]>(count);
        // Only the last segment is short: nothing follows it. A failure part way leaves the
        // texts after it untaken for good, so that no position is ever misplaced.
        all_taken_ = true;
        const std::u16string_view pool(segment->pool);
        std::size_t begin = 0;
        bool run = true;
        for (std::size_t k = 0; k < count; ++k) {
            const std::u16string_view text = pool.substr(begin, segment->ends[k] - begin);
            begin = segment->ends[k];
            const int index = table.AddString(text, segment->hashes[k]);
            taken.indexes[k] = index;
            taken.line_feeds[k] = text.find(u'\n') != std::u16string_view::npos;
            // The run holds while each index is the first plus k, as for texts new to the table; a
            // text the table already holds gets an earlier index and breaks the run, so the full
            // array is kept.
            run = run && index == taken.indexes[0] + static_cast<std::int32_t>(k);
            ++taken_items_;
        }
        if (run && count > 0) {
            taken.first = taken.indexes[0];
            taken.indexes.reset();
        }
        // A segment shorter than 4096 items can only be the last one published.
        all_taken_ = count < kSegmentItems;
    }
    // A position past every text read gives the default entry, index 0.
    if (i >= taken_items_) return {};
    return taken_[i / kSegmentItems].at(i % kSegmentItems);
}

void TXLSXSharedStrings::ReleaseTableUses(TXLSStringTable& table) {
    // One release per text taken, matching the one use AddString gave it in TableEntry.
    for (std::size_t i = 0; i < taken_items_; ++i)
        table.ReleaseString(taken_[i / kSegmentItems].at(i % kSegmentItems).index);
    taken_.clear();
    taken_items_ = 0;
    // all_taken_ set stops later TableEntry calls from taking further segments: they answer index
    // 0.
    all_taken_ = true;
}

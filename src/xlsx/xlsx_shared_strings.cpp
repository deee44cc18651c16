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
    const std::u16string decoded = decode_xstring_escapes(std::u16string_view(out).substr(start));
    out.resize(start);
    out += decoded;
}

TXLSXSharedStrings::~TXLSXSharedStrings() = default;

void TXLSXSharedStrings::Read(TXMLReader& reader) {
    Finish();
    {
        std::lock_guard lock(mutex_);
        segments_.clear();
        items_ = 0;
        failure_ = nullptr;
    }
    seen_.clear();
    seen_items_ = 0;
    read_items(reader, std::stop_token());
}

void TXLSXSharedStrings::ReadInBackground(std::unique_ptr<TXMLReader> reader) {
    Finish();
    {
        std::lock_guard lock(mutex_);
        segments_.clear();
        items_ = 0;
        failure_ = nullptr;
        reading_ = true;
    }
    seen_.clear();
    seen_items_ = 0;
    part_ = std::move(reader);
    worker_ = std::jthread([this](std::stop_token stop) {
        try {
            read_items(*part_, stop);
        } catch (...) {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            reading_ = false;
        }
        published_.notify_all();
    });
}

void TXLSXSharedStrings::Finish() {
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
        if (stop.stop_requested()) throw ReadStopped();
        utf8.clear();
        append_string_item_text(reader, utf8);
        const std::size_t begin = segment.pool.size();
        append_spreadsheet_text(utf8, segment.pool);
        // Hashed here, on the worker, so that the cells' store need not hash the text again.
        segment.hashes.push_back(
            TXLSStringTable::Hash(std::u16string_view(segment.pool).substr(begin)));
        segment.ends.push_back(static_cast<std::uint32_t>(segment.pool.size()));
        if (segment.ends.size() == kSegmentItems) publish(segment);
        return true;
    });
    if (!segment.ends.empty()) publish(segment);
}

void TXLSXSharedStrings::publish(Segment& segment) {
    segment.pool.shrink_to_fit();
    auto done = std::make_unique<const Segment>(std::move(segment));
    segment = Segment();
    segment.ends.reserve(kSegmentItems);
    segment.hashes.reserve(kSegmentItems);
    {
        std::lock_guard lock(mutex_);
        items_ += done->ends.size();
        segments_.push_back(std::move(done));
    }
    published_.notify_all();
}

void TXLSXSharedStrings::catch_up(std::size_t index) const {
    std::unique_lock lock(mutex_);
    published_.wait(lock, [&] { return items_ > index || !reading_; });
    for (std::size_t s = seen_.size(); s < segments_.size(); ++s)
        seen_.push_back(segments_[s].get());
    seen_items_ = items_;
    if (index >= seen_items_ && failure_) std::rethrow_exception(failure_);
}

std::size_t TXLSXSharedStrings::Count() const {
    std::lock_guard lock(mutex_);
    return items_;
}

std::u16string_view TXLSXSharedStrings::At(long long index) const {
    std::uint32_t hash = 0;
    return At(index, hash);
}

std::u16string_view TXLSXSharedStrings::At(long long index, std::uint32_t& hash) const {
    hash = TXLSStringTable::Hash({});
    if (index < 0) return {};
    const auto i = static_cast<std::size_t>(index);
    if (i >= seen_items_) {
        catch_up(i);
        if (i >= seen_items_) return {};
    }
    const Segment& segment = *seen_[i / kSegmentItems];
    const std::size_t k = i % kSegmentItems;
    const std::size_t begin = k == 0 ? 0 : segment.ends[k - 1];
    hash = segment.hashes[k];
    return std::u16string_view(segment.pool).substr(begin, segment.ends[k] - begin);
}

#include "workbook/string_table.h"

#include <utility>

namespace {

constexpr int kStep = 100;            // growth step of the chunk array and the free stack
constexpr int kShrinkSlack = 150;     // spare room that makes them shrink by one step
constexpr std::uint32_t kInitialMask = 7;

const std::u16string kNoText;

}  // namespace

TXLSStringTable::TXLSStringTable() : buckets_(kInitialMask + 1, 0) {}

TXLSStringTable::~TXLSStringTable() = default;
TXLSStringTable::TXLSStringTable(TXLSStringTable&&) noexcept = default;
TXLSStringTable& TXLSStringTable::operator=(TXLSStringTable&&) noexcept = default;

std::uint32_t TXLSStringTable::Hash(std::u16string_view text) {
    std::uint32_t h = 0;
    for (char16_t c : text) h = c + 33u * h;
    return h + (h >> 5);
}

void TXLSStringTable::Clear() { *this = TXLSStringTable(); }

TXLSStringTable::Entry* TXLSStringTable::entry(int index) {
    return const_cast<Entry*>(std::as_const(*this).entry(index));
}

const TXLSStringTable::Entry* TXLSStringTable::entry(int index) const {
    if (index < 1 || index > allocated_) return nullptr;
    const auto& chunk = chunks_[static_cast<std::size_t>((index - 1) / kChunkSize)];
    return &(*chunk)[static_cast<std::size_t>((index - 1) % kChunkSize)];
}

int TXLSStringTable::find(std::u16string_view text, std::uint32_t hash) const {
    for (std::int32_t i = buckets_[hash & mask_]; i != 0;) {
        const Entry* e = entry(i);
        if (e->hash == hash && e->text == text) return i;
        i = e->next;
    }
    return 0;
}

void TXLSStringTable::grow_hash() {
    const std::uint32_t new_mask = 2 * (mask_ + 1) - 1;
    if (max_mask_ != -1 && static_cast<std::uint32_t>(max_mask_) < new_mask) return;
    std::vector<std::int32_t> buckets(static_cast<std::size_t>(new_mask) + 1, 0);
    for (std::int32_t head : buckets_) {
        for (std::int32_t i = head; i != 0;) {
            Entry* e = entry(i);
            const std::int32_t next = e->next;
            std::int32_t& bucket = buckets[e->hash & new_mask];
            e->next = bucket;
            bucket = i;
            i = next;
        }
    }
    buckets_ = std::move(buckets);
    mask_ = new_mask;
}

void TXLSStringTable::hash_insert(int index) {
    if (static_cast<std::uint32_t>(entry_count_) > mask_) grow_hash();
    Entry* e = entry(index);
    std::int32_t& bucket = buckets_[e->hash & mask_];
    e->next = bucket;
    bucket = index;
    ++entry_count_;
}

void TXLSStringTable::hash_remove(int index) {
    Entry* e = entry(index);
    std::int32_t* link = &buckets_[e->hash & mask_];
    while (*link != 0 && *link != index) link = &entry(*link)->next;
    if (*link == 0) return;
    *link = e->next;
    e->next = 0;
    --entry_count_;
}

int TXLSStringTable::AddString(std::u16string_view text) {
    const std::uint32_t hash = Hash(text);
    if (const int found = find(text, hash); found != 0) {
        ++entry(found)->use_count;
        ++total_uses_;
        return found;
    }
    ++total_uses_;
    ++unique_count_;
    int index = 0;
    if (!free_stack_.empty()) {
        index = free_stack_.back();
        free_stack_.pop_back();
        if (free_capacity_ >= free_stack_.size() + kShrinkSlack) {
            free_capacity_ -= kStep;
            std::vector<int> smaller;
            smaller.reserve(free_capacity_);
            smaller.assign(free_stack_.begin(), free_stack_.end());
            free_stack_.swap(smaller);
        }
    } else {
        index = ++count_;
        if (count_ > allocated_) {
            const std::size_t chunk = static_cast<std::size_t>(allocated_ / kChunkSize);
            if (chunk == chunks_.size()) chunks_.resize(chunks_.size() + kStep);
            chunks_[chunk] = std::make_unique<TXLSIncrementArray>();
            allocated_ += kChunkSize;
        }
    }
    Entry* e = entry(index);
    e->use_count = 1;
    e->write_index = -1;
    e->text.assign(text);
    e->hash = hash;
    hash_insert(index);
    return index;
}

void TXLSStringTable::ReleaseString(int index) {
    if (index <= 0 || index > count_) return;
    Entry* e = entry(index);
    // A free entry has no use to give back; counting it again would corrupt the totals.
    if (e->use_count <= 0) return;
    --e->use_count;
    --total_uses_;
    if (e->use_count > 0) return;
    --unique_count_;
    hash_remove(index);
    std::u16string().swap(e->text);
    e->write_index = -1;
    if (index == count_) {
        --count_;
        while (allocated_ >= count_ + kShrinkSlack) {
            chunks_[static_cast<std::size_t>(allocated_ / kChunkSize - 1)].reset();
            allocated_ -= kChunkSize;
            while (chunks_.size() >=
                   static_cast<std::size_t>(allocated_ / kChunkSize + kShrinkSlack))
                chunks_.resize(chunks_.size() - kStep);
        }
    } else {
        if (free_stack_.size() == free_capacity_) {
            free_capacity_ += kStep;
            free_stack_.reserve(free_capacity_);
        }
        free_stack_.push_back(index);
    }
}

void TXLSStringTable::AddUse(int old_index, int new_index) {
    // The new use is counted before the old one is given back, so that moving a holder onto
    // the text it already holds cannot free that text on the way.
    if (new_index >= 1 && new_index <= count_) {
        Entry* e = entry(new_index);
        if (e->use_count > 0) {
            ++e->use_count;
            ++total_uses_;
        }
    }
    if (old_index > 0) ReleaseString(old_index);
}

const std::u16string& TXLSStringTable::GetString(int index) const {
    if (index < 1 || index > count_) return kNoText;
    return entry(index)->text;
}

int TXLSStringTable::UseCountOf(int index) const {
    if (index < 1 || index > count_) return 0;
    return entry(index)->use_count;
}

void TXLSStringTable::PackIndexes() {
    std::int32_t next = 0;
    for (int i = 1; i <= count_; ++i) {
        Entry* e = entry(i);
        e->write_index = e->use_count >= 1 ? next++ : -1;
    }
}

int TXLSStringTable::WriteIndexOf(int index) const {
    if (index < 1 || index > count_) return -1;
    return entry(index)->write_index;
}

#include "workbook/string_table.h"

#include <bit>
#include <utility>

namespace {

constexpr int kStep = 100;         // growth step of the chunk array and the free stack
constexpr int kShrinkSlack = 150;  // spare room that makes them shrink by one step
constexpr std::uint32_t kInitialMask = 7;

const std::u16string kNoText;

}  // namespace

TXLSStringTable::TXLSStringTable()
    : slots_(2 * (kInitialMask + 1)), slot_shift_(64 - std::countr_zero(2 * (kInitialMask + 1))) {}

TXLSStringTable::~TXLSStringTable() = default;
TXLSStringTable::TXLSStringTable(TXLSStringTable&&) noexcept = default;
TXLSStringTable& TXLSStringTable::operator=(TXLSStringTable&&) noexcept = default;

std::uint32_t TXLSStringTable::Hash(std::u16string_view text) {
    std::uint32_t h = 0;
    for (char16_t c : text)
        h = HashStep(h, c);
    return HashEnd(h);
}

void TXLSStringTable::Clear() {
    *this = TXLSStringTable();
}

TXLSStringTable::Entry* TXLSStringTable::entry(int index) {
    return const_cast<Entry*>(std::as_const(*this).entry(index));
}

const TXLSStringTable::Entry* TXLSStringTable::entry(int index) const {
    if (index < 1 || index > allocated_) return nullptr;
    const auto& chunk = chunks_[static_cast<std::size_t>((index - 1) / kChunkSize)];
    return &(*chunk)[static_cast<std::size_t>((index - 1) % kChunkSize)];
}

std::size_t TXLSStringTable::find_slot(std::u16string_view text, std::uint32_t hash) const {
    const std::size_t last = slots_.size() - 1;
    for (std::size_t s = home_slot(hash);; s = (s + 1) & last) {
        const Slot& slot = slots_[s];
        if (slot.index == 0) return s;
        if (slot.hash == hash && entry(slot.index)->text == text) return s;
    }
}

std::size_t TXLSStringTable::free_slot(std::uint32_t hash) const {
    const std::size_t last = slots_.size() - 1;
    std::size_t s = home_slot(hash);
    while (slots_[s].index != 0)
        s = (s + 1) & last;
    return s;
}

void TXLSStringTable::grow_hash() {
    mask_ = 2 * (mask_ + 1) - 1;
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(2 * (mask_ + 1)));
    --slot_shift_;
    for (const Slot& slot : old)
        if (slot.index != 0) slots_[free_slot(slot.hash)] = slot;
}

void TXLSStringTable::hash_insert(std::size_t slot, std::uint32_t hash, int index) {
    if (static_cast<std::uint32_t>(entry_count_) > mask_) {
        grow_hash();
        slot = free_slot(hash);
    }
    slots_[slot] = Slot{hash, index};
    ++entry_count_;
}

void TXLSStringTable::hash_remove(int index) {
    const std::size_t last = slots_.size() - 1;
    std::size_t s = home_slot(Hash(entry(index)->text));
    while (slots_[s].index != index) {
        if (slots_[s].index == 0) return;
        s = (s + 1) & last;
    }
    // Backward-shift deletion: later slots of the run move up when the hole lies between their
    // home and their place, so that every lookup still meets its text before an empty slot.
    for (std::size_t next = (s + 1) & last; slots_[next].index != 0; next = (next + 1) & last) {
        const std::size_t home = home_slot(slots_[next].hash);
        if (((next - home) & last) >= ((next - s) & last)) {
            slots_[s] = slots_[next];
            s = next;
        }
    }
    slots_[s] = Slot{};
    --entry_count_;
}

int TXLSStringTable::AddString(std::u16string_view text, std::uint32_t hash) {
    const std::size_t slot = find_slot(text, hash);
    if (const int found = slots_[slot].index; found != 0) {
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
    hash_insert(slot, hash, index);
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

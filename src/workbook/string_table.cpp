#include "workbook/string_table.h"

#include <bit>
#include <utility>

namespace {

constexpr int kStep = 100;         // growth step of the chunk array and the free stack
constexpr int kShrinkSlack = 150;  // spare room that makes them shrink by one step
constexpr std::uint32_t kInitialMask = 7;
// Dead room of the pool worth a compaction at the least, in code units.
constexpr std::size_t kMinDeadUnits = std::size_t{1} << 16;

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
        if (slot.hash == hash && text_of(*entry(slot.index)) == text) return s;
    }
}

std::size_t TXLSStringTable::free_slot(std::uint32_t hash) const {
    const std::size_t last = slots_.size() - 1;
    std::size_t s = home_slot(hash);
    while (slots_[s].index != 0)
        s = (s + 1) & last;
    return s;
}

void TXLSStringTable::hash_remove(int index) {
    const std::size_t last = slots_.size() - 1;
    std::size_t s = home_slot(Hash(text_of(*entry(index))));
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
    std::size_t slot = find_slot(text, hash);
    if (const int found = slots_[slot].index; found != 0) {
        ++entry(found)->use_count;
        ++total_uses_;
        return found;
    }
    // Everything that may run out of memory comes first, so that std::bad_alloc leaves the table
    // as it was: the bigger hash, the smaller free stack, a new chunk, then the text's room.
    std::vector<Slot> grown;
    if (4 * (static_cast<std::size_t>(entry_count_) + 1) > 3 * slots_.size())
        grown.resize(2 * slots_.size());
    const bool reuse = !free_stack_.empty();
    const bool shrink_free = reuse && free_capacity_ + 1 >= free_stack_.size() + kShrinkSlack;
    std::vector<int> smaller;
    if (shrink_free) {
        smaller.reserve(free_capacity_ - kStep);
        smaller.assign(free_stack_.begin(), free_stack_.end() - 1);
    }
    std::unique_ptr<TXLSIncrementArray> chunk;
    const auto chunk_slot = static_cast<std::size_t>(allocated_ / kChunkSize);
    if (!reuse && count_ == allocated_) {
        chunk = std::make_unique<TXLSIncrementArray>();
        if (chunk_slot == chunks_.size()) chunks_.reserve(chunks_.size() + kStep);
    }
    const std::uint32_t position = pool_.Store(text);

    ++total_uses_;
    ++unique_count_;
    int index = 0;
    if (reuse) {
        index = free_stack_.back();
        free_stack_.pop_back();
        if (shrink_free) {
            free_capacity_ -= kStep;
            free_stack_.swap(smaller);
        }
    } else {
        index = ++count_;
        if (chunk) {
            if (chunk_slot == chunks_.size()) chunks_.resize(chunks_.size() + kStep);
            chunks_[chunk_slot] = std::move(chunk);
            allocated_ += kChunkSize;
        }
    }
    Entry* e = entry(index);
    *e = Entry{position, static_cast<std::uint32_t>(text.size()), 1};
    forget_write_index(index);
    if (static_cast<std::uint32_t>(entry_count_) > mask_) mask_ = 2 * (mask_ + 1) - 1;
    if (!grown.empty()) {
        --slot_shift_;
        const std::vector<Slot> old = std::exchange(slots_, std::move(grown));
        for (const Slot& s : old)
            if (s.index != 0) slots_[free_slot(s.hash)] = s;
        slot = free_slot(hash);
    }
    slots_[slot] = Slot{hash, index};
    ++entry_count_;
    return index;
}

void TXLSStringTable::ReleaseString(int index) {
    if (index <= 0 || index > count_) return;
    Entry* e = entry(index);
    // A free entry has no use to give back; counting it again would corrupt the totals.
    if (e->use_count <= 0) return;
    // Room on the free stack first, so that std::bad_alloc leaves the table as it was.
    if (e->use_count == 1 && index != count_ && free_stack_.size() == free_capacity_) {
        free_stack_.reserve(free_capacity_ + kStep);
        free_capacity_ += kStep;
    }
    --e->use_count;
    --total_uses_;
    if (e->use_count > 0) return;
    --unique_count_;
    hash_remove(index);
    pool_.Free(e->position, e->length);
    *e = Entry{};
    forget_write_index(index);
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
        free_stack_.push_back(index);
    }
    reclaim_pool();
}

void TXLSStringTable::reclaim_pool() noexcept {
    // Compacting walks every entry and copies the live texts: waiting until the dead room
    // outweighs both keeps that at a constant share of the releases that made the room.
    const std::size_t dead = pool_.DeadUnits();
    if (dead < kMinDeadUnits || dead <= pool_.LiveUnits() + static_cast<std::size_t>(count_))
        return;
    // Without the memory for it the dead room simply waits for the next release.
    pool_.Compact([this](auto&& move_text) {
        for (int i = 1; i <= count_; ++i)
            if (Entry* e = entry(i); e->use_count > 0) move_text(e->position, e->length);
    });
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

std::u16string_view TXLSStringTable::GetString(int index) const {
    if (index < 1 || index > count_) return {};
    return text_of(*entry(index));
}

int TXLSStringTable::UseCountOf(int index) const {
    if (index < 1 || index > count_) return 0;
    return entry(index)->use_count;
}

void TXLSStringTable::PackIndexes() {
    std::vector<std::int32_t> numbers(static_cast<std::size_t>(count_));
    std::int32_t next = 0;
    for (int i = 1; i <= count_; ++i)
        numbers[static_cast<std::size_t>(i - 1)] = entry(i)->use_count >= 1 ? next++ : -1;
    write_indexes_.swap(numbers);
}

int TXLSStringTable::WriteIndexOf(int index) const {
    if (index < 1 || index > count_ || static_cast<std::size_t>(index) > write_indexes_.size())
        return -1;
    return write_indexes_[static_cast<std::size_t>(index - 1)];
}

void TXLSStringTable::forget_write_index(int index) {
    // An entry taken or freed since PackIndexes has no number, as if it had been packed unused.
    if (static_cast<std::size_t>(index) <= write_indexes_.size())
        write_indexes_[static_cast<std::size_t>(index - 1)] = -1;
}

/*
 * Stores per-row entries in a three-level radix tree and per-column entries in an ordered map. A
 * row number is split into 4 top bits (16..19), 8 middle bits and 8 leaf bits. Middles and leaves
 * are allocated on the first GetOrCreate that needs them, and each leaf keeps a presence bitset
 * beside its fixed array of 256 entries. The list also tracks the entry count, the first and last
 * row with an entry, and a one-entry cache of the last GetOrCreate result, which Remove must clear
 * when it drops that row.
 */
#include "workbook/row_info.h"

#include "workbook/workbook_types.h"

#include <algorithm>
#include <utility>

TXLSRowInfoList::TXLSRowInfoList() = default;
TXLSRowInfoList::~TXLSRowInfoList() = default;

namespace {

// Example: row 70000 (0x11170) has top index 1, middle index 0x11 = 17 and leaf index 0x70 = 112;
// the top mask keeps 4 bits, matching the 16 slots of top_.
std::size_t top_index(int row) {
    return static_cast<std::size_t>((row >> 16) & 0x0F);
}
std::size_t middle_index(int row) {
    return static_cast<std::size_t>((row >> 8) & 0xFF);
}
std::size_t leaf_index(int row) {
    return static_cast<std::size_t>(row & 0xFF);
}

}  // namespace

const TXLSRowInfoList::Leaf* TXLSRowInfoList::leaf_of(int row) const {
    // The range check lets Find and Remove answer nothing for any row that cannot exist, instead
    // of indexing with masked bits.
    if (row < 0 || row > MaxRow) return nullptr;
    const auto& middle = top_[top_index(row)];
    if (!middle) return nullptr;
    return middle->leaves[middle_index(row)].get();
}

const TXLSRowInfo* TXLSRowInfoList::Find(int row) const {
    const Leaf* leaf = leaf_of(row);
    if (!leaf || !leaf->present[leaf_index(row)]) return nullptr;
    return &leaf->entries[leaf_index(row)];
}

TXLSRowInfo* TXLSRowInfoList::Find(int row) {
    // The non-const overload reuses the const lookup and casts the result back, since *this is
    // non-const here.
    return const_cast<TXLSRowInfo*>(std::as_const(*this).Find(row));
}

TXLSRowInfo& TXLSRowInfoList::GetOrCreate(int row) {
    // Fast path: entries live in a heap-allocated fixed array, so the cached pointer stays valid
    // until its leaf is freed, and Remove clears the cache before that can happen. No range check
    // is done on this path or below, so the row must already lie in 0..MaxRow.
    if (row == cached_row_) return *cached_;
    auto& middle = top_[top_index(row)];
    if (!middle) middle = std::make_unique<Middle>();
    auto& leaf = middle->leaves[middle_index(row)];
    if (!leaf) leaf = std::make_unique<Leaf>();
    const std::size_t i = leaf_index(row);
    // A removed slot keeps its old contents in the array, with only its bit cleared, so a
    // re-created entry is reset to the defaults here.
    if (!leaf->present[i]) {
        leaf->present[i] = true;
        leaf->entries[i] = TXLSRowInfo{};
        ++count_;
        // first_row_ is -1 while the list is empty, hence the extra test; last_row_ also starts at
        // -1, so any valid row exceeds it.
        if (first_row_ < 0 || row < first_row_) first_row_ = row;
        if (row > last_row_) last_row_ = row;
    }
    cached_row_ = row;
    cached_ = &leaf->entries[i];
    return *cached_;
}

void TXLSRowInfoList::Remove(int row) {
    const Leaf* found = leaf_of(row);
    if (!found || !found->present[leaf_index(row)]) return;
    if (row == cached_row_) {
        cached_row_ = -1;
        cached_ = nullptr;
    }
    auto& middle = top_[top_index(row)];
    auto& leaf = middle->leaves[middle_index(row)];
    leaf->present[leaf_index(row)] = false;
    // Only the leaf is freed once its last entry goes; the middle block stays allocated.
    if (leaf->present.none()) leaf.reset();
    --count_;
    // With no entries left, both bounds return to -1 instead of being searched.
    if (count_ == 0) {
        first_row_ = last_row_ = -1;
        return;
    }
    // At least one entry remains, so the search from the removed row finds a neighbour: removing
    // first row 5 with entries at 5 and 9 makes first_row_ 9.
    if (row == first_row_) first_row_ = NextRow(row);
    if (row == last_row_) last_row_ = PreviousRow(row);
}

int TXLSRowInfoList::NextRow(int row) const {
    // Negative starts are clamped to 0, and a start past last_row_ returns -1 without walking.
    row = std::max(row, 0);
    if (count_ == 0 || row > last_row_) return -1;
    while (row <= MaxRow) {
        const auto& middle = top_[top_index(row)];
        if (!middle) {
            // An absent middle skips its whole 65536-row block, so row 70000 jumps to 131072. An
            // absent or exhausted leaf skips to the next multiple of 256.
            row = (row | 0xFFFF) + 1;
            continue;
        }
        const Leaf* leaf = middle->leaves[middle_index(row)].get();
        if (!leaf) {
            row = (row | 0xFF) + 1;
            continue;
        }
        for (std::size_t i = leaf_index(row); i < 256; ++i) {
            // Rebuilds the row from the leaf's base and the slot: start 300 (base 256) with slot
            // 45 present gives 301.
            if (leaf->present[i]) return (row & ~0xFF) | static_cast<int>(i);
        }
        row = (row | 0xFF) + 1;
    }
    return -1;
}

int TXLSRowInfoList::PreviousRow(int row) const {
    row = std::min(row, MaxRow);
    // This mirrors NextRow, walking downward: from row 70000, an absent middle moves the search to
    // 65535, the last row of the block below.
    if (count_ == 0 || row < first_row_) return -1;
    while (row >= 0) {
        const auto& middle = top_[top_index(row)];
        if (!middle) {
            row = (row & ~0xFFFF) - 1;
            continue;
        }
        const Leaf* leaf = middle->leaves[middle_index(row)].get();
        if (!leaf) {
            row = (row & ~0xFF) - 1;
            continue;
        }
        for (int i = static_cast<int>(leaf_index(row)); i >= 0; --i) {
            if (leaf->present[static_cast<std::size_t>(i)]) return (row & ~0xFF) | i;
        }
        row = (row & ~0xFF) - 1;
    }
    return -1;
}

const TXLSColumnInfo* TXLSColumnInfoList::Find(int col) const {
    auto it = columns_.find(col);
    return it == columns_.end() ? nullptr : &it->second;
}

const TXLSColumnInfo& TXLSColumnInfoList::Get(int col) const {
    // Without any columns of their own, the map lookup is skipped.
    if (columns_.empty()) return default_;
    const TXLSColumnInfo* own = Find(col);
    return own ? *own : default_;
}

void TXLSColumnInfoList::Set(int first, int last, const TXLSColumnInfo& info) {
    // The span is only clipped. Each column gets its own map entry, so a span of n columns makes n
    // entries.
    first = std::max(first, 0);
    last = std::min(last, MaxCol);
    for (int col = first; col <= last; ++col)
        columns_[col] = info;
}

void TXLSColumnInfoList::Remove(int first, int last) {
    // Erases the entries whose keys lie in first..last inclusive; the default entry is untouched.
    columns_.erase(columns_.lower_bound(first), columns_.upper_bound(last));
}

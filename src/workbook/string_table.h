// Shared string table of a workbook (TXLSStringTable): every text of the string cells stored once
// with a use count under a 1-based index, found again through a hash, with freed indexes handed
// out again, and the dense numbering of the texts in use for the SST record.
//
// The texts live in a TextPool: an entry is 12 bytes (position and length of its text, use
// count) besides the text itself, and the dense numbers for the SST are a separate array made by
// PackIndexes. Dead room of freed texts is given back by compacting the pool once it outgrows
// the live texts.
//
// The texts are found through an open-addressed array of {hash, index} slots, a power of two of
// them kept at most three quarters full, so that a lookup usually reads one cache line and
// touches an entry only when the whole hash matches. The table's nominal buckets (Mask + 1)
// still double at the same moments (more entries than Mask + 1).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/text_pool.h"

class TXLSStringTable {
public:
    static constexpr int kChunkSize = 100;             // entries per chunk
    static constexpr int kStringsPerExtSstBucket = 8;  // EXTSST bucket size of the SST writer

    TXLSStringTable();
    ~TXLSStringTable();
    TXLSStringTable(TXLSStringTable&&) noexcept;
    TXLSStringTable& operator=(TXLSStringTable&&) noexcept;
    TXLSStringTable(const TXLSStringTable&) = delete;
    TXLSStringTable& operator=(const TXLSStringTable&) = delete;

    // The index of the text (case-sensitive): the existing entry gains a use, or a new entry
    // with one use takes the last freed index or Count + 1. Always 1 or more. Without memory for a
    // new entry std::bad_alloc is thrown and the table stays as it was.
    int AddString(std::u16string_view text) { return AddString(text, Hash(text)); }
    // The same for a caller that has worked out Hash(text) already.
    int AddString(std::u16string_view text, std::uint32_t hash);
    // A hint that AddString(text) follows soon: the slot it will look at is fetched into the
    // cache meanwhile, so that the lookup of a text the table does not hold yet need not wait
    // for memory. Changes nothing.
    void Prefetch(std::u16string_view text) const { PrefetchHash(Hash(text)); }
    // The same for the text whose Hash is given.
    void PrefetchHash(std::uint32_t hash) const { __builtin_prefetch(&slots_[home_slot(hash)]); }
    // One use less; the last use frees the entry and its index. Indexes out of 1..Count and free
    // entries are ignored. Like AddString, std::bad_alloc (no room on the free stack) leaves the
    // table as it was.
    void ReleaseString(int index);
    // A holder of old_index (when > 0) now holds new_index (when it is a used entry): one use
    // more on new_index, one less on old_index.
    void AddUse(int old_index, int new_index);
    // The text of the index; the empty text out of 1..Count or for a free entry. The view is valid
    // until the table next changes (any add, release or use change may move the texts); a caller
    // that keeps the text copies it. Changes nothing, so readers on several threads may call it
    // at once while nobody changes the table.
    std::u16string_view GetString(int index) const;
    // Uses of the index; 0 out of range or free.
    int UseCountOf(int index) const;

    // Numbers the entries in use 0, 1, 2, ... in index order; free entries get -1.
    void PackIndexes();
    // The number PackIndexes gave the entry; -1 out of range or for an entry not in use then.
    int WriteIndexOf(int index) const;

    // Sum of all use counts (the SST's total count) and the entries in use (its unique count).
    int TotalUses() const { return total_uses_; }
    int UniqueCount() const { return unique_count_; }
    // The highest index handed out and not given back from the top; 1..Count may hold free ones.
    int Count() const { return count_; }
    // Entries covered by chunks, and the slots of the chunk array.
    int Allocated() const { return allocated_; }
    int ChunkCapacity() const { return static_cast<int>(chunks_.size()); }
    // Nominal hash buckets are Mask + 1; the slots that hold the hashes are twice as many.
    int Mask() const { return static_cast<int>(mask_); }

    // Record body limit of the SST writer: 8224 for BIFF8, 2080 for BIFF5.
    int MaxRecordData() const { return max_record_data_; }
    void SetMaxRecordData(int limit) { max_record_data_ = limit; }

    // The hash a text is filed under: h := c + 33 × h over its UTF-16 code units (modulo 2^32),
    // then h + (h shr 5).
    static std::uint32_t Hash(std::u16string_view text);
    // Hash taken one code unit at a time: HashStep from 0 over the units, then HashEnd.
    static constexpr std::uint32_t HashStep(std::uint32_t h, char16_t c) { return c + 33u * h; }
    static constexpr std::uint32_t HashEnd(std::uint32_t h) { return h + (h >> 5); }

    // Code units the texts take in the pool, dead room and room not used yet included.
    std::size_t PoolUnits() const { return pool_.Units(); }

    // Back to the state of a new table.
    void Clear();

private:
    struct Entry {
        std::uint32_t position = 0;  // of the text in the pool
        std::uint32_t length = 0;
        std::int32_t use_count = 0;
    };
    // A million texts cost 12 MB of entries besides the texts themselves.
    static_assert(sizeof(Entry) == 12);
    // One slot of the hash: the text's hash and its index, 0 for an empty slot.
    struct Slot {
        std::uint32_t hash = 0;
        std::int32_t index = 0;
    };
    using TXLSIncrementArray = std::array<Entry, kChunkSize>;

    Entry* entry(int index);
    const Entry* entry(int index) const;
    std::size_t home_slot(std::uint32_t hash) const {
        // Fibonacci hashing: the top bits of the product mix every bit of the hash, which the
        // text hash's low bits (little more than a sum of the code units) need.
        return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> slot_shift_);
    }
    // The slot holding the text, or the empty slot where it would go.
    std::size_t find_slot(std::u16string_view text, std::uint32_t hash) const;
    // The first empty slot from the hash's home on.
    std::size_t free_slot(std::uint32_t hash) const;
    void hash_remove(int index);
    std::u16string_view text_of(const Entry& e) const { return pool_.View(e.position, e.length); }
    // Compacts the pool once its dead room outweighs the live texts and the entries to walk.
    void reclaim_pool() noexcept;
    void forget_write_index(int index);

    std::vector<std::unique_ptr<TXLSIncrementArray>> chunks_;  // ChunkCapacity slots
    int allocated_ = 0;
    int count_ = 0;
    std::vector<int> free_stack_;
    std::size_t free_capacity_ = 0;  // grown and shrunk in steps of 100
    int total_uses_ = 0;
    int unique_count_ = 0;
    std::vector<Slot> slots_;  // at most 3/4 used, linear probing
    std::uint32_t mask_ = 7;
    int slot_shift_ = 0;  // 64 minus the bits of the slot count
    int entry_count_ = 0;
    TextPool pool_;
    std::vector<std::int32_t> write_indexes_;  // by index - 1, made by PackIndexes
    int max_record_data_ = 8224;
};

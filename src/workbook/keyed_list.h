// Keyed list of the cell format tables (TXLSObjectKeyList): keys at integer positions, found again
// by their content through a hash index, with use counts on the positions past the fixed ones and
// the output numbering a writer needs (CreateReferredList).
#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

// A key of a keyed list: copyable, comparable by content and hashed by the same content.
template <class K>
concept THashtableKey = std::copyable<K> && std::equality_comparable<K> && requires(const K& k) {
    { k.hash() } -> std::convertible_to<std::size_t>;
};

template <THashtableKey Key>
class TXLSObjectKeyList {
public:
    // Positions at or above this are refused by PutAt; no file format comes near it.
    static constexpr int kMaxPositions = 1 << 22;

    TXLSObjectKeyList(int fixed_count, Key default_key)
        : fixed_count_(fixed_count), default_key_(std::move(default_key)) {}

    // Number of positions, empty ones included.
    int Count() const { return static_cast<int>(entries_.size()); }
    // The key at a position; nullptr for an empty or missing position.
    const Key* KeyAt(int index) const {
        if (index < 0 || index >= Count()) return nullptr;
        const auto& key = entries_[static_cast<std::size_t>(index)].key;
        return key ? &*key : nullptr;
    }

    // Entries below Base + FixedCount are predefined and carry no use count.
    int Base() const { return 0; }
    int FixedCount() const { return fixed_count_; }
    void SetFixedCount(int fixed_count) { fixed_count_ = fixed_count; }
    bool IsCounted(int index) const { return index >= Base() + fixed_count_; }

    const Key& DefaultKey() const { return default_key_; }
    void SetDefaultKey(const Key& key) { default_key_ = key; }

    // Places a copy of the key at the position, replacing what was there; the list grows to
    // index + 1 when needed, and a counted position starts with one use. False (and nothing
    // changed) for a negative index or one at or above kMaxPositions.
    bool PutAt(int index, const Key& key) {
        if (index < 0 || index >= kMaxPositions) return false;
        if (index >= Count()) entries_.resize(static_cast<std::size_t>(index) + 1);
        drop_key(index);
        Entry& e = entries_[static_cast<std::size_t>(index)];
        e.key = key;
        e.use_count = 0;
        index_.emplace(key.hash(), index);
        if (IsCounted(index)) set_uses(index, 1);
        return true;
    }

    // Appends a copy of the key with one use and returns its position.
    int Append(const Key& key) {
        const int index = Count();
        PutAt(index, key);
        return index;
    }

    // The position a holder of `old_index` must use for `key`: old_index itself when it holds an
    // equal key; else the first position holding an equal key, which gains a use; else a new
    // position at the end with one use. In the last two cases old_index loses one use.
    int Register(int old_index, const Key& key) {
        if (const Key* old_key = KeyAt(old_index); old_key && *old_key == key) return old_index;
        int index = Find(key);
        if (index >= 0) {
            AddUse(index);
        } else {
            index = Append(key);
        }
        ReleaseUse(old_index);
        return index;
    }

    // The first position holding a key equal to `key`, -1 when none.
    int Find(const Key& key) const {
        int found = -1;
        auto [first, last] = index_.equal_range(key.hash());
        for (auto it = first; it != last; ++it) {
            if ((found < 0 || it->second < found) && *KeyAt(it->second) == key) found = it->second;
        }
        return found;
    }

    // One use moves from old_index to new_index; only counted positions keep counts.
    void MoveUse(int old_index, int new_index) {
        if (old_index == new_index) return;
        ReleaseUse(old_index);
        AddUse(new_index);
    }
    void AddUse(int index) {
        if (has_count(index)) set_uses(index, uses(index) + 1);
    }
    // Never below 0.
    void ReleaseUse(int index) {
        if (has_count(index) && uses(index) > 0) set_uses(index, uses(index) - 1);
    }
    // Uses of a counted position; 0 for fixed, empty and missing positions.
    int UseCount(int index) const { return has_count(index) ? uses(index) : 0; }
    // Counted positions with at least one use.
    int InUse() const { return in_use_; }

    // Drops every entry; FixedCount and DefaultKey stay.
    void Clear() {
        entries_.clear();
        index_.clear();
        in_use_ = 0;
        output_.clear();
        output_position_.clear();
    }

    // Unique-key lists give counted entries equal to an earlier written entry that entry's output
    // position instead of writing them again.
    bool UniqueKeys() const { return unique_keys_; }
    void SetUniqueKeys(bool unique) { unique_keys_ = unique; }

    // Numbers the entries for output in position order: counted entries without uses (and empty
    // positions) are left out with output position 0; every other entry gets the next output
    // position from 1, except for the unique-key case above.
    void CreateReferredList() {
        output_.clear();
        output_position_.assign(entries_.size(), 0);
        for (int i = 0; i < Count(); ++i) {
            const Key* key = KeyAt(i);
            if (!key || (IsCounted(i) && uses(i) <= 0)) continue;
            if (unique_keys_ && IsCounted(i)) {
                const int earlier = first_written_equal(*key, i);
                if (earlier >= 0) {
                    output_position_[static_cast<std::size_t>(i)] =
                        output_position_[static_cast<std::size_t>(earlier)];
                    continue;
                }
            }
            output_.push_back(i);
            output_position_[static_cast<std::size_t>(i)] = static_cast<int>(output_.size());
        }
    }
    // After CreateReferredList: the positions to write, in order.
    const std::vector<int>& OutputList() const { return output_; }
    // After CreateReferredList: the 1-based output position of a position, 0 when left out.
    int OutputPosition(int index) const {
        if (index < 0 || index >= static_cast<int>(output_position_.size())) return 0;
        return output_position_[static_cast<std::size_t>(index)];
    }

private:
    struct Entry {
        std::optional<Key> key;
        int use_count = 0;
    };

    bool has_count(int index) const { return IsCounted(index) && KeyAt(index) != nullptr; }
    int uses(int index) const { return entries_[static_cast<std::size_t>(index)].use_count; }
    void set_uses(int index, int count) {
        int& current = entries_[static_cast<std::size_t>(index)].use_count;
        in_use_ += (count > 0 ? 1 : 0) - (current > 0 ? 1 : 0);
        current = count;
    }

    // Removes the key at the position, with its use count and its hash entry.
    void drop_key(int index) {
        Entry& e = entries_[static_cast<std::size_t>(index)];
        if (!e.key) return;
        auto [first, last] = index_.equal_range(e.key->hash());
        for (auto it = first; it != last; ++it) {
            if (it->second == index) {
                index_.erase(it);
                break;
            }
        }
        if (e.use_count > 0) --in_use_;
        e.use_count = 0;
        e.key.reset();
    }

    int first_written_equal(const Key& key, int before) const {
        int found = -1;
        auto [first, last] = index_.equal_range(key.hash());
        for (auto it = first; it != last; ++it) {
            const int p = it->second;
            if (p < before && (found < 0 || p < found) &&
                output_position_[static_cast<std::size_t>(p)] > 0 && *KeyAt(p) == key)
                found = p;
        }
        return found;
    }

    std::vector<Entry> entries_;
    std::unordered_multimap<std::size_t, int> index_;  // key hash -> position
    int fixed_count_;
    int in_use_ = 0;
    Key default_key_;
    bool unique_keys_ = false;
    std::vector<int> output_;
    std::vector<int> output_position_;
};

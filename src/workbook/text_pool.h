// Pooled storage of the string table's texts: texts sit side by side in large blocks instead of
// one heap block each, and a text is found by a 32-bit position (block number and offset in the
// block) together with its length, which the caller keeps.
//
// Shared blocks start small and double up to kBlockUnits code units; a text longer than that
// gets a block of its own, given back as soon as the text is freed. Room freed in a shared block
// stays dead until Compact moves the live texts together.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class TextPool {
public:
    static constexpr int kOffsetBits = 20;
    static constexpr std::uint32_t kBlockUnits = 1u << kOffsetBits;  // largest shared block
    static constexpr std::uint32_t kFirstBlockUnits = 1u << 12;
    static constexpr std::size_t kMaxBlocks = std::size_t{1} << (32 - kOffsetBits);

    // Copies the text in and returns its position (0 for the empty text, which takes no room).
    // std::bad_alloc, also when the pool has no block number left, leaves the pool as it was.
    std::uint32_t Store(std::u16string_view text);
    // The text stored at the position; valid until the pool next changes.
    std::u16string_view View(std::uint32_t position, std::uint32_t length) const {
        if (length == 0) return {};
        return {blocks_[position >> kOffsetBits].data.get() + (position & kOffsetMask), length};
    }
    // Gives the room of a stored text back.
    void Free(std::uint32_t position, std::uint32_t length) noexcept;

    // Code units of the texts stored in shared blocks, and the dead room among them.
    std::size_t LiveUnits() const { return live_units_; }
    std::size_t DeadUnits() const { return dead_units_; }
    // Code units held in blocks, live, dead or not yet used.
    std::size_t Units() const { return units_; }

    // Moves the live texts into fresh blocks without dead room, in the order visit gives them.
    // visit(f) calls f(position, length) for every stored text not freed, the position by
    // reference, in the same order each time (Compact calls it twice). Without the memory for
    // the fresh blocks the pool stays as it was and false is returned.
    template <class Visit>
    bool Compact(Visit visit);

private:
    static constexpr std::uint32_t kOffsetMask = kBlockUnits - 1;

    struct Block {
        std::unique_ptr<char16_t[]> data;  // null for a free block number
        std::uint32_t units = 0;
    };
    // Where the next shared texts go when a new shared block is opened: the block sizes of a
    // compacted pool are planned with it first, then the texts copied along the same way.
    struct Packer {
        std::uint32_t block = 0;  // number of the shared block being filled
        std::uint32_t fill = 0;
        bool started = false;
        // The block and offset for a shared text of the length.
        std::uint32_t place(std::uint32_t length);
    };

    static std::uint32_t position_of(std::size_t block, std::uint32_t offset) {
        return static_cast<std::uint32_t>(block << kOffsetBits) | offset;
    }
    // A block number for a new block: the first free one or the next; bad_alloc past kMaxBlocks.
    std::size_t free_block_number();

    // Fresh blocks for a plan; the shared blocks first, then one number per own-block text.
    std::vector<Block> plan_blocks(const std::vector<std::uint32_t>& shared_fill,
                                   std::size_t own_blocks);
    void adopt(std::vector<Block> fresh, const Packer& packer) noexcept;

    std::vector<Block> blocks_;
    std::size_t open_ = 0;  // the shared block that takes new texts, when has_open_
    bool has_open_ = false;
    std::uint32_t open_fill_ = 0;
    std::size_t live_units_ = 0;
    std::size_t dead_units_ = 0;
    std::size_t units_ = 0;
};

template <class Visit>
bool TextPool::Compact(Visit visit) {
    // First the plan: how full each fresh shared block will be, and how many own blocks move.
    std::vector<std::uint32_t> shared_fill;
    std::size_t own_blocks = 0;
    std::vector<Block> fresh;
    try {
        Packer plan;
        visit([&](std::uint32_t&, std::uint32_t length) {
            if (length > kBlockUnits) {
                ++own_blocks;
            } else if (length > 0) {
                const std::uint32_t at = plan.place(length);
                if (at >> kOffsetBits == shared_fill.size()) shared_fill.push_back(0);
                shared_fill.back() = (at & kOffsetMask) + length;
            }
        });
        fresh = plan_blocks(shared_fill, own_blocks);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Then the copy, which cannot fail: every text goes where the plan put it.
    Packer packer;
    std::size_t next_own = shared_fill.size();
    visit([&](std::uint32_t& position, std::uint32_t length) {
        if (length > kBlockUnits) {
            Block& old = blocks_[position >> kOffsetBits];
            fresh[next_own] = std::move(old);
            position = position_of(next_own++, 0);
        } else if (length > 0) {
            const std::uint32_t at = packer.place(length);
            const std::u16string_view text = View(position, length);
            text.copy(fresh[at >> kOffsetBits].data.get() + (at & kOffsetMask), length);
            position = at;
        }
    });
    adopt(std::move(fresh), packer);
    return true;
}

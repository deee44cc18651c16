/*
 * Keeps texts in shared blocks that start at kFirstBlockUnits and double up to kBlockUnits, or in
 * one block of their own when longer, with each position packing a block number above an offset.
 * Store appends to the open shared block or opens a new one, reusing block numbers Free left
 * empty. Compact first plans fresh block sizes with a Packer, gets them from plan_blocks, copies
 * each text along the same Packer path, then hands the result to adopt.
 */
#include "workbook/text_pool.h"

#include <algorithm>
#include <new>

std::uint32_t TextPool::Packer::place(std::uint32_t length) {
    // The first text goes to block 0 offset 0; later ones move on when they would cross
    // kBlockUnits, e.g. fill 1,048,000 plus 1,000 starts the next block at 0, so no text spans two
    // blocks.
    if (!started) {
        started = true;
    } else if (fill + length > kBlockUnits) {
        ++block;
        fill = 0;
    }
    const std::uint32_t at = position_of(block, fill);
    fill += length;
    return at;
}

std::size_t TextPool::free_block_number() {
    // A null data marks a number freed by an own block; reusing it keeps the count below
    // kMaxBlocks.
    const auto unused = std::find_if(blocks_.begin(), blocks_.end(),
                                     [](const Block& b) { return b.data == nullptr; });
    if (unused != blocks_.end()) return static_cast<std::size_t>(unused - blocks_.begin());
    // Positions hold the block number in their top bits: past those the pool is full.
    if (blocks_.size() == kMaxBlocks) throw std::bad_alloc();
    return blocks_.size();
}

std::uint32_t TextPool::Store(std::u16string_view text) {
    if (text.empty()) return 0;
    if (text.size() > 0xFFFFFFFFu) throw std::bad_alloc();
    const auto length = static_cast<std::uint32_t>(text.size());
    // Only a shared-size text that fits the rest of the open block is appended there.
    if (length <= kBlockUnits && has_open_ && open_fill_ + length <= blocks_[open_].units) {
        const std::uint32_t at = position_of(open_, open_fill_);
        text.copy(blocks_[open_].data.get() + open_fill_, length);
        open_fill_ += length;
        live_units_ += length;
        return at;
    }
    // A new block: a shared one twice the size of the last (up to kBlockUnits), or the text's own.
    std::uint32_t units = length;
    if (length <= kBlockUnits) {
        const std::uint32_t doubled = has_open_ ? 2 * blocks_[open_].units : 0;
        // E.g. no open block and a 10-unit text give 4096 units; a full 4096-unit open block gives
        // 8192; a 5000-unit first text gives 5000.
        units = std::min(kBlockUnits, std::max({kFirstBlockUnits, doubled, length}));
    }
    const std::size_t number = free_block_number();
    // Both allocations happen before blocks_[number] is assigned, and nothing after them throws,
    // so a failure leaves the pool as it was.
    Block block{std::make_unique_for_overwrite<char16_t[]>(units), units};
    if (number == blocks_.size()) blocks_.emplace_back();
    text.copy(block.data.get(), length);
    blocks_[number] = std::move(block);
    units_ += units;
    // An own block never becomes the open block and its units are neither live nor dead.
    if (length <= kBlockUnits) {
        open_ = number;
        has_open_ = true;
        open_fill_ = length;
        live_units_ += length;
    }
    return position_of(number, 0);
}

void TextPool::Free(std::uint32_t position, std::uint32_t length) noexcept {
    if (length == 0) return;
    // An own block is dropped at once and its number freed; shared room only moves from live to
    // dead until Compact.
    if (length > kBlockUnits) {
        Block& own = blocks_[position >> kOffsetBits];
        units_ -= own.units;
        own = Block{};
        return;
    }
    live_units_ -= length;
    dead_units_ += length;
}

std::vector<TextPool::Block> TextPool::plan_blocks(const std::vector<std::uint32_t>& shared_fill,
                                                   std::size_t own_blocks) {
    if (shared_fill.size() + own_blocks > kMaxBlocks) throw std::bad_alloc();
    std::vector<Block> fresh(shared_fill.size() + own_blocks);
    for (std::size_t i = 0; i < shared_fill.size(); ++i) {
        // The last block keeps some room for the texts that follow.
        std::uint32_t units = shared_fill[i];
        // E.g. a last fill of 100 units gets 4096, leaving room for Store to append.
        if (i + 1 == shared_fill.size())
            units = std::min(kBlockUnits, std::max(units, kFirstBlockUnits));
        fresh[i] = Block{std::make_unique_for_overwrite<char16_t[]>(units), units};
    }
    return fresh;
}

void TextPool::adopt(std::vector<Block> fresh, const Packer& packer) noexcept {
    // The old blocks, dead room included, are freed here; live_units_ stays, since the same texts
    // moved.
    blocks_ = std::move(fresh);
    units_ = 0;
    for (const Block& b : blocks_)
        units_ += b.units;
    has_open_ = packer.started;
    open_ = packer.block;
    open_fill_ = packer.fill;
    dead_units_ = 0;
}

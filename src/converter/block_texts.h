// BlockTexts: the cell texts of a block of one sheet as the layout scan read them, column after
// column, kept for the transfer that reads the very same cells again right after. A block whose
// texts would take more than the budget is not kept; the transfer then reads the cells itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class IXLSWorksheet;

// A block of a sheet: 1-based rows and columns, first not after last; with the workbook's
// RecalcGeneration, which moves on whenever a value is written.
struct TextBlock {
    const IXLSWorksheet* sheet = nullptr;
    int generation = 0;
    long long first_row = 0;
    long long last_row = 0;
    long long first_col = 0;
    long long last_col = 0;

    long long rows() const { return last_row - first_row + 1; }
    long long cols() const { return last_col - first_col + 1; }
    friend bool operator==(const TextBlock&, const TextBlock&) = default;
};

class BlockTexts {
public:
    // Texts and their offsets together take at most `budget_bytes`.
    explicit BlockTexts(std::size_t budget_bytes = kDefaultBudget) : budget_(budget_bytes) {}

    // Starts keeping the texts of the block; anything kept before is dropped. A block that
    // cannot fit its offsets into the budget keeps nothing.
    void start(const TextBlock& block);
    // The text of the next cell, column after column; past the budget everything is dropped.
    void add(std::string_view text);
    // The texts `other` keeps, added one after the other; when it keeps none (a part of the
    // block that went past its budget), everything is dropped here too.
    void add_all(const BlockTexts& other);
    // Marks the block complete: only then do holds() and text() answer.
    void finish();
    void clear();

    // True when every text of exactly this block is kept.
    bool holds(const TextBlock& block) const { return complete_ && block == block_; }
    // The kept text of a cell of the block.
    std::string_view text(long long row, long long col) const;

    static constexpr std::size_t kDefaultBudget = std::size_t{64} << 20;

private:
    std::size_t budget_;
    TextBlock block_;
    std::size_t cells_ = 0;  // of the block being kept
    bool keeping_ = false;
    bool complete_ = false;
    std::string bytes_;
    std::vector<std::uint32_t> ends_;  // end of each cell's text in bytes_, column after column
};

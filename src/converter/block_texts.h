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
    // The texts `other` keeps, added one after the other: its buffers are taken over as they
    // are, not copied. When it keeps none (a part of the block that went past its budget), or
    // they do not fit here, everything is dropped here too; `other` is left empty.
    void add_all(BlockTexts&& other);
    // Marks the block complete: only then do holds() and text() answer.
    void finish();
    void clear();

    // True when every text of exactly this block is kept.
    bool holds(const TextBlock& block) const { return complete_ && block == block_; }
    // The kept text of a cell of the block.
    std::string_view text(long long row, long long col) const;

    static constexpr std::size_t kDefaultBudget = std::size_t{64} << 20;

private:
    // Texts of cells that follow one another, from the cell numbered `first_cell` on.
    struct Part {
        std::size_t first_cell = 0;
        std::string bytes;
        std::vector<std::uint32_t> ends;  // end of each cell's text in bytes
    };

    // The bytes the texts may still take.
    std::size_t room() const { return budget_ - cells_ * sizeof(std::uint32_t) - text_bytes_; }

    std::size_t budget_;
    TextBlock block_;
    std::size_t cells_ = 0;       // of the block being kept
    std::size_t kept_cells_ = 0;  // in all parts
    std::size_t text_bytes_ = 0;  // in all parts
    bool keeping_ = false;
    bool complete_ = false;
    // Column after column; new texts go into the last part.
    std::vector<Part> parts_;
};

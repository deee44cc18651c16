// TXLSCellHeap: a sheet's cell store. Cells live in blocks that each hold the cells of one row
// falling into one band of 64 columns; the blocks form an AVL tree keyed by row × 256 + band.
// The store keeps the bounds of all cells and the used columns of every row up to date.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "workbook/avl_tree.h"
#include "workbook/calculator.h"
#include "workbook/workbook_types.h"

class IXLSWorksheet;

// One cell. The record is packed to 24 bytes: the row and column are kept with it so that a
// writer walking a row knows where it is; the compiled formula and the merge data live in side
// tables of the store (Formula, MergeMaster, MergeRows, MergeCols).
struct TXLSCellRef {
    std::uint32_t Row = 0;
    std::int32_t XF = 0;  // format index in the workbook's XF list; 0 means none
    std::uint16_t Col = 0;
    CellKind Kind = ckBlank;
    bool Merged = false;  // the cell belongs to a merged area
    // 1-based shared string of a string cell, the entry in the store's formula table of a
    // formula cell; -1 when none.
    std::int32_t StringIndex = -1;
    double Number = 0;  // number, date serial or Boolean (1 or 0)
};

// The cells of one row in one band of 64 columns: an occupancy mask over the 64 slots (slot
// Col mod 64) and the pool numbers of the present cells in slot order. Readers create the cells
// of a row left to right while the pool hands out numbers in order, so the numbers of a block
// mostly run on by one: then the block keeps only the first (cell k is First + k) and the number
// array is made only when a cell breaks the run.
struct TXLSCellBlock : TAVLNode {
    explicit TXLSCellBlock(std::int32_t key) : TAVLNode(key) {}

    // Blocks live in their store's slab: the store places them and takes the room back when
    // the tree lets go of one (NodeRemoved), so deleting a block frees no memory itself.
    static void* operator new(std::size_t, void* room) noexcept { return room; }
    static void operator delete(void*) noexcept {}

    int UsedCount() const { return Count; }
    bool Has(int slot) const { return (Mask >> slot) & 1U; }
    // Position of a slot's cell among the present ones.
    int Rank(int slot) const { return std::popcount(Mask & ((std::uint64_t{1} << slot) - 1)); }
    // Pool number of the cell at `rank` among the present ones.
    std::uint32_t Number(int rank) const {
        return Cells ? Cells[static_cast<std::size_t>(rank)]
                     : First + static_cast<std::uint32_t>(rank);
    }
    bool IsRun() const { return !Cells; }

    std::uint64_t Mask = 0;
    // The numbers in slot order once they no longer run on by one; empty while they do.
    std::unique_ptr<std::uint32_t[]> Cells;
    std::uint32_t First = 0;    // number of the first cell while the numbers run on
    std::uint8_t Capacity = 0;  // room in Cells
    std::uint8_t Count = 0;     // present cells: the bits set in Mask
};

class TXLSCellHeap : public TAVLTree {
public:
    explicit TXLSCellHeap(IXLSWorksheet& sheet);
    ~TXLSCellHeap() override;

    IXLSWorksheet& Sheet() const { return sheet_; }

    // The cell at 0-based (row, col), or nothing (also outside the sheet's limits).
    TXLSCellRef* FindCell(int row, int col);
    // The existing cell, or a new blank cell whose XF is the format GetCellXF gives for the
    // position (one use of it registered); nothing outside the sheet's limits. A cell's address
    // stays the same until the cell is deleted.
    TXLSCellRef* GetOrCreateCell(int row, int col);
    // Releases the cell's shared string, frees the cell (with its formula) and, when its block
    // became empty, the block; then updates the row and sheet bounds.
    void DeleteCell(int row, int col);

    // The cell with the lowest column of the row, or nothing.
    TXLSCellRef* FirstCellInRow(int row);
    // The next cell to the right in the same row, or nothing.
    TXLSCellRef* NextCellInRow(const TXLSCellRef& cell);

    // Calls visit(cell) for every existing cell of the 0-based rows first_row..last_row and
    // columns first_col..last_col, row after row and in column order within a row. Only the
    // blocks of the rows that hold cells are looked at, with one search of the tree for each row
    // that holds cells outside the columns; the search remembers nothing, so that several threads
    // may walk a store nobody changes meanwhile.
    template <class Visit>
    void ForEachCell(int first_row, int last_row, int first_col, int last_col, Visit&& visit) const;

    // Bounds of all existing cells; all 0 when the store is empty.
    int FirstRow() const { return first_row_; }
    int LastRow() const { return last_row_; }
    int RowSpan() const { return cell_count_ ? last_row_ - first_row_ + 1 : 0; }
    int FirstCol() const { return first_col_; }
    int LastCol() const { return last_col_; }
    int ColSpan() const { return cell_count_ ? last_col_ - first_col_ + 1 : 0; }
    std::size_t CellCount() const { return cell_count_; }

    // The compiled formula a formula cell owns, or nothing. A copy of another cell's formula
    // that is not made yet is made now, with the calculator's CopyFormula.
    IXLSCompiledFormula* Formula(const TXLSCellRef& cell);
    // Gives the cell a formula (freeing an earlier one, or its shared string) and makes it a
    // formula cell.
    void SetFormula(TXLSCellRef& cell, std::unique_ptr<IXLSCompiledFormula> formula);
    // Makes the cell a formula cell holding the formula of the cell `source` copied `row_offset`
    // rows and `col_offset` columns away, as CopyFormula copies it. The copy is made only when the
    // formula is first asked for: until then the cell costs one entry of the formula table, which
    // is what the cells of a shared formula need. `kept`, when given, becomes the formula's result
    // read from a file (generation 1). False, with the cell untouched, when the source cell holds
    // no formula.
    bool SetFormulaCopy(TXLSCellRef& cell, const TXLSCellRef& source, int row_offset,
                        int col_offset, const Variant* kept);
    // A formula cell whose copy is not made yet answers reads from the result it kept, when that
    // result is valid for `generation`; true with the value in `out`. False for every other cell.
    bool CopyKeptResult(const TXLSCellRef& cell, int generation, Variant& out) const;
    // Makes room for `count` more formulas at once (a reader that knows a shared formula's
    // range), so that storing them does not grow the table step by step.
    void ReserveFormulas(std::size_t count) { slots_.reserve(slots_.size() + count); }
    // Frees the cell's formula, if any; the kind is left to the caller.
    void DropFormula(TXLSCellRef& cell);
    // False when no cell holds a formula (true does not promise that one does), so that a walk
    // looking for formulas can be saved.
    bool HasFormulas() const { return slots_.size() > free_slots_.size(); }

    // For a cell of a merged area: the area's top-left cell (nothing when that cell is gone).
    TXLSCellRef* MergeMaster(const TXLSCellRef& cell);
    // On the top-left cell of a merged area: the area's size; 0 on every other cell.
    int MergeRows(const TXLSCellRef& cell) const;
    int MergeCols(const TXLSCellRef& cell) const;
    bool IsMergeMaster(const TXLSCellRef& cell) const;
    // Marks the cell as part of the area whose top-left cell is at (master_row, master_col);
    // on that cell itself `rows` and `cols` record the area's size.
    void MarkMerged(TXLSCellRef& cell, int master_row, int master_col, int rows, int cols);

protected:
    std::unique_ptr<TAVLNode> CreateNode(std::int32_t key) override;
    void NodeRemoved(TAVLNode& node) override;

private:
    struct MergeLink {
        std::int32_t master_row;
        std::int32_t master_col;
        std::int32_t rows;  // on the top-left cell only
        std::int32_t cols;
    };

    static constexpr std::uint32_t kNoSlot = 0xFFFFFFFF;
    enum class Kept : std::uint8_t { None, Number, Boolean };

    // One entry of the formula table.
    struct FormulaSlot {
        // The formula; empty while the cell is a copy not made yet.
        std::unique_ptr<IXLSCompiledFormula> formula;
        // A copy not made yet: the entry of the formula it copies, how far away, and the result
        // it kept from the file.
        std::uint32_t source = kNoSlot;
        std::int32_t row_offset = 0;
        std::int32_t col_offset = 0;
        Kept kept = Kept::None;
        double kept_number = 0;
        // Copies not made yet that refer to this entry. A cell letting go of a formula that
        // still has some leaves the entry to them, released with the last one.
        std::uint32_t copies = 0;
        bool released = false;
    };

    // Room for one block in the slab.
    struct alignas(TXLSCellBlock) BlockRoom {
        std::byte bytes[sizeof(TXLSCellBlock)];
    };
    // Slab chunks grow from 16 blocks, so that a small sheet stays small, to 4096 (224 KB).
    static constexpr std::size_t kFirstBlockChunk = 16;
    static constexpr std::size_t kLastBlockChunk = 4096;

    static constexpr int kChunkShift = 10;  // 1024 cells (24 KB) per pool chunk
    static constexpr std::uint32_t kChunkMask = (1U << kChunkShift) - 1;

    static std::int32_t block_key(int row, int col) { return row * 256 + (col >> 6); }
    static std::uint64_t position_key(int row, int col) {
        return (static_cast<std::uint64_t>(row) << 14) | static_cast<std::uint64_t>(col);
    }

    TXLSCellRef& cell_at(std::uint32_t number) const {
        return chunks_[number >> kChunkShift][number & kChunkMask];
    }
    std::uint32_t allocate_cell();
    void insert_into_block(TXLSCellBlock& block, int slot, std::uint32_t number);
    // Makes sure the block keeps its numbers in an array with room for `need` of them.
    static void spell_out(TXLSCellBlock& block, int need);
    // The first cell of `row` at a column >= col, or the last at a column <= col.
    TXLSCellRef* cell_at_or_after(int row, int col);
    TXLSCellRef* cell_at_or_before(int row, int col);
    void grow_bounds(int row, int col);
    void shrink_bounds(int row, int col, bool row_emptied);
    // The formula table entry of a formula cell, or kNoSlot.
    std::uint32_t slot_of(const TXLSCellRef& cell) const;
    // Turns the cell into a formula cell with a fresh entry of its own, after releasing what it
    // held; returns the entry.
    std::uint32_t become_formula_cell(TXLSCellRef& cell);
    void release_slot(std::uint32_t number);
    // Ends a copy's link to the entry it copies.
    void unlink_copy(FormulaSlot& slot);
    void make_copy(FormulaSlot& slot);

    IXLSWorksheet& sheet_;
    std::vector<std::unique_ptr<TXLSCellRef[]>> chunks_;
    std::uint32_t pool_used_ = 0;
    std::vector<std::uint32_t> free_cells_;
    std::vector<std::unique_ptr<BlockRoom[]>> block_chunks_;
    BlockRoom* next_room_ = nullptr;  // unused room of the newest chunk
    std::size_t rooms_left_ = 0;
    std::vector<void*> free_rooms_;  // rooms of removed blocks
    std::vector<FormulaSlot> slots_;
    std::vector<std::uint32_t> free_slots_;
    std::unordered_map<std::uint64_t, MergeLink> merges_;

    std::size_t cell_count_ = 0;
    // Cells per column up to the highest column used so far: the column bounds follow deletions
    // without a walk over the rows.
    std::vector<std::uint32_t> column_counts_;
    int first_row_ = 0;
    int last_row_ = 0;
    int first_col_ = 0;
    int last_col_ = 0;
};

template <class Visit>
void TXLSCellHeap::ForEachCell(int first_row, int last_row, int first_col, int last_col,
                               Visit&& visit) const {
    if (first_row > last_row || first_col > last_col || first_row < 0 || first_col < 0) return;
    const int first_band = first_col >> 6;
    const int last_band = last_col >> 6;
    TAVLCursor cursor(*this, block_key(first_row, first_col));
    while (const TAVLNode* node = cursor.Node()) {
        const int row = node->Key >> 8;
        const int band = node->Key & 255;
        if (row > last_row) return;
        if (band < first_band) {
            cursor.Seek(block_key(row, first_col));
            continue;
        }
        if (band > last_band) {
            cursor.Seek(block_key(row + 1, first_col));
            continue;
        }
        const auto& block = static_cast<const TXLSCellBlock&>(*node);
        std::uint64_t mask = block.Mask;
        for (int rank = 0; mask != 0; ++rank, mask &= mask - 1) {
            const int col = band * 64 + std::countr_zero(mask);
            if (col < first_col) continue;
            if (col > last_col) break;
            visit(cell_at(block.Number(rank)));
        }
        cursor.Next();
    }
}

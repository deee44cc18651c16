/*
 * Stores a sheet's cells as 24-byte records in pool chunks of 1024, addressed by number, and
 * indexes them through blocks of one row and one 64-column band held in the inherited AVL tree.
 * Block memory comes from a growing slab and is recycled through NodeRemoved. GetOrCreateCell and
 * DeleteCell keep several things in step: the block's mask and number list, the per-column counts,
 * the row info's used columns and the sheet bounds. Formula cells reuse StringIndex as an entry of
 * a formula table whose entries may be lazy copies of another entry, made on the first Formula
 * call and counted through copies and released. Merge links live in a map keyed by cell position.
 */
#include "workbook/cell_heap.h"

#include <algorithm>
#include <cstring>

#include "workbook/cell_formats.h"
#include "workbook/string_table.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

TXLSCellHeap::TXLSCellHeap(IXLSWorksheet& sheet) : sheet_(sheet) {}

// The blocks go before the slab that holds them.
TXLSCellHeap::~TXLSCellHeap() {
    Clear();
}

// Reuses the most recently freed room first. Otherwise it carves rooms from the newest slab chunk,
// whose size doubles per chunk: 16, 32, and so on up to 4096 for the ninth chunk and every later
// one. Chunks are only appended, so a block never moves.
std::unique_ptr<TAVLNode> TXLSCellHeap::CreateNode(std::int32_t key) {
    void* room = nullptr;
    if (!free_rooms_.empty()) {
        room = free_rooms_.back();
        free_rooms_.pop_back();
    } else {
        if (rooms_left_ == 0) {
            const std::size_t size =
                std::min(kFirstBlockChunk << std::min<std::size_t>(block_chunks_.size(), 8),
                         kLastBlockChunk);
            block_chunks_.push_back(std::make_unique_for_overwrite<BlockRoom[]>(size));
            next_room_ = block_chunks_.back().get();
            rooms_left_ = size;
        }
        room = next_room_++;
        --rooms_left_;
    }
    // Constructs the block in place through TXLSCellBlock's placement operator new; the memory
    // belongs to the slab, not to the returned pointer.
    return std::unique_ptr<TAVLNode>(new (room) TXLSCellBlock(key));
}

// Called while the block still lives; the tree destroys it right after, before any block is
// made again, so its room may be handed out again.
void TXLSCellHeap::NodeRemoved(TAVLNode& node) {
    free_rooms_.push_back(&static_cast<TXLSCellBlock&>(node));
}

// The block key picks the row and band, and bit col & 63 of the mask says whether the cell exists.
// Its rank among the set bits indexes the block's numbers. Example: col 70 is band 1, slot 6; with
// slots 2 and 6 present, its rank is 1.
TXLSCellRef* TXLSCellHeap::FindCell(int row, int col) {
    if (!is_valid_cell_position(row, col)) return nullptr;
    auto* block = static_cast<TXLSCellBlock*>(Find(block_key(row, col)));
    const int slot = col & 63;
    if (!block || !block->Has(slot)) return nullptr;
    return &cell_at(block->Number(block->Rank(slot)));
}

// Freed numbers are reused last-in first-out before the pool grows. Chunks are only appended, so a
// cell's record keeps its address while the store lives.
std::uint32_t TXLSCellHeap::allocate_cell() {
    if (!free_cells_.empty()) {
        const std::uint32_t number = free_cells_.back();
        free_cells_.pop_back();
        return number;
    }
    // A new chunk is needed exactly when pool_used_ reaches the end of the last one: with 1024
    // used and one chunk, 1024 >> 10 equals 1.
    if ((pool_used_ >> kChunkShift) == chunks_.size()) {
        chunks_.push_back(std::make_unique<TXLSCellRef[]>(std::size_t{1} << kChunkShift));
    }
    return pool_used_++;
}

void TXLSCellHeap::spell_out(TXLSCellBlock& block, int need) {
    if (block.Cells && block.Capacity >= need) return;
    // Capacities 6, 14, 30, 62 and 64: each fills the allocation it gets (the smallest one the
    // allocator hands out holds six numbers) and a narrow sheet keeps its arrays small.
    int capacity = std::max<int>(block.Capacity, 6);
    // Example: need 15 from a run (Capacity 0) goes 6, then 14, then 30.
    while (capacity < need)
        capacity = std::min(2 * capacity + 2, 64);
    auto cells =
        std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<std::size_t>(capacity));
    // Numbers are read through Number before Cells is replaced, so a run is expanded from First
    // and an existing array is copied. Count still holds the old count.
    for (int rank = 0; rank < block.UsedCount(); ++rank)
        cells[static_cast<std::size_t>(rank)] = block.Number(rank);
    block.Cells = std::move(cells);
    block.Capacity = static_cast<std::uint8_t>(capacity);
}

void TXLSCellHeap::insert_into_block(TXLSCellBlock& block, int slot, std::uint32_t number) {
    const int used = block.UsedCount();
    // Cells mostly come in column order: then the new one goes after all others.
    const int rank = (block.Mask >> slot) == 0 ? used : block.Rank(slot);
    if (block.IsRun()) {
        if (used == 0) {
            block.First = number;
        } else if (rank == used && number == block.First + static_cast<std::uint32_t>(used)) {
            // The run goes on.
        } else if (rank == 0 && block.First != 0 && number == block.First - 1) {
            block.First = number;  // the run grows at its front
        } else {
            // Any other number breaks the run. Example: run First 10 holding 10, 11, 12, then
            // number 14 arrives: the array becomes 10, 11, 12 with room for the new one, placed
            // below.
            spell_out(block, used + 1);
        }
    } else {
        spell_out(block, used + 1);
    }
    // A run that went on or grew at its front already covers the new number through First; only an
    // array needs it written.
    if (!block.IsRun()) {
        std::uint32_t* cells = block.Cells.get();
        if (rank < used) {
            std::memmove(cells + rank + 1, cells + rank,
                         static_cast<std::size_t>(used - rank) * sizeof(std::uint32_t));
        }
        cells[rank] = number;
    }
    // Mask and Count change last so that Rank and spell_out above saw the block as it was.
    block.Mask |= std::uint64_t{1} << slot;
    ++block.Count;
}

TXLSCellRef* TXLSCellHeap::GetOrCreateCell(int row, int col) {
    if (!is_valid_cell_position(row, col)) return nullptr;
    // FindOrInsert may create an empty block; an absent cell is always inserted below, so no block
    // is left empty.
    auto& block = static_cast<TXLSCellBlock&>(*FindOrInsert(block_key(row, col)));
    const int slot = col & 63;
    if (block.Has(slot)) return &cell_at(block.Number(block.Rank(slot)));

    // The row info exists before the cell so it can be handed to DefaultCellXF and its used
    // columns updated below.
    TXLSRowInfo& info = sheet_.RowInfo().GetOrCreate(row);
    const std::uint32_t number = allocate_cell();
    TXLSCellRef& cell = cell_at(number);
    // A number from the free list may name a record that held another cell; it is reset before
    // use.
    cell = TXLSCellRef{};
    cell.Row = static_cast<std::uint32_t>(row);
    cell.Col = static_cast<std::uint16_t>(col);
    cell.XF = sheet_.DefaultCellXF(&info, col);
    // XF 0 means no format, so no use is registered.
    if (cell.XF > 0) sheet_.Workbook().Styles().AddUse(cell.XF);
    insert_into_block(block, slot, number);

    // Raised before grow_bounds, which treats a count of 1 as the first cell and overwrites the
    // zeroed bounds.
    ++cell_count_;
    const auto column = static_cast<std::size_t>(col);
    if (column >= column_counts_.size()) {
        // Grows to at least col + 1 and at least double the old size, capped at MaxCol + 1.
        // Example: size 6, col 7 gives 12; size 0, col 5 gives 6.
        column_counts_.resize(std::min(std::max(column + 1, 2 * column_counts_.size()),
                                       static_cast<std::size_t>(MaxCol) + 1));
    }
    ++column_counts_[column];
    grow_bounds(row, col);
    // FirstUsedCol -1 marks a row with no used columns.
    if (info.FirstUsedCol < 0 || info.FirstUsedCol > col) {
        info.FirstUsedCol = static_cast<std::int16_t>(col);
    }
    if (info.LastUsedCol < col) info.LastUsedCol = static_cast<std::int16_t>(col);
    return &cell;
}

void TXLSCellHeap::grow_bounds(int row, int col) {
    if (cell_count_ == 1) {
        first_row_ = last_row_ = row;
        first_col_ = last_col_ = col;
        return;
    }
    first_row_ = std::min(first_row_, row);
    last_row_ = std::max(last_row_, row);
    first_col_ = std::min(first_col_, col);
    last_col_ = std::max(last_col_, col);
}

void TXLSCellHeap::DeleteCell(int row, int col) {
    if (!is_valid_cell_position(row, col)) return;
    const std::int32_t key = block_key(row, col);
    auto* block = static_cast<TXLSCellBlock*>(Find(key));
    const int slot = col & 63;
    if (!block || !block->Has(slot)) return;

    // Rank and number are taken before the mask changes.
    const int rank = block->Rank(slot);
    const std::uint32_t number = block->Number(rank);
    TXLSCellRef& cell = cell_at(number);
    if (cell.Kind == ckString && cell.StringIndex > 0) {
        sheet_.Workbook().Strings().ReleaseString(cell.StringIndex);
    }
    DropFormula(cell);
    // Only this cell's own link is erased.
    if (cell.Merged) merges_.erase(position_key(row, col));
    cell = TXLSCellRef{};
    free_cells_.push_back(number);

    // Dropping the first or the last number of a run leaves a run; one from its middle does not.
    const int used = block->UsedCount();
    // Example: a run First 10 with 10, 11, 12. Dropping rank 0 makes First 11, and dropping rank 2
    // needs nothing. Dropping rank 1 spells out 10, 11, 12 and shifts the array to 10, 12.
    if (block->IsRun() && rank == 0) {
        ++block->First;
    } else if (!block->IsRun() || rank < used - 1) {
        // The array has room for the old count, and the memmove closes the gap; it moves zero
        // bytes when rank is last.
        spell_out(*block, used);
        std::uint32_t* cells = block->Cells.get();
        std::memmove(cells + rank, cells + rank + 1,
                     static_cast<std::size_t>(used - rank - 1) * sizeof(std::uint32_t));
    }
    block->Mask &= ~(std::uint64_t{1} << slot);
    --block->Count;
    // Remove is the last use of block: the tree destroys it, and NodeRemoved hands its room back.
    if (block->Mask == 0) Remove(key);
    --cell_count_;
    --column_counts_[static_cast<std::size_t>(col)];

    // Row bookkeeping: the used columns of the row close in on the remaining cells.
    bool row_emptied = false;
    // Runs after the block is updated, so the searches below no longer see the deleted cell.
    if (TXLSRowInfo* info = sheet_.RowInfo().Find(row)) {
        if (info->FirstUsedCol == col && info->LastUsedCol == col) {
            row_emptied = true;
            if (info->HoldsOnlyDefaults()) {
                sheet_.RowInfo().Remove(row);
            } else {
                // A row info that holds more than defaults stays, with -1 marking no used columns.
                info->FirstUsedCol = info->LastUsedCol = -1;
            }
        } else if (info->FirstUsedCol == col) {
            const TXLSCellRef* next = cell_at_or_after(row, col + 1);
            info->FirstUsedCol = static_cast<std::int16_t>(next ? next->Col : -1);
        } else if (info->LastUsedCol == col) {
            const TXLSCellRef* previous = cell_at_or_before(row, col - 1);
            info->LastUsedCol = static_cast<std::int16_t>(previous ? previous->Col : -1);
        }
    }
    // Runs after Remove, so First and Last in shrink_bounds see the tree without the emptied
    // block.
    shrink_bounds(row, col, row_emptied);
}

void TXLSCellHeap::shrink_bounds(int row, int col, bool row_emptied) {
    if (cell_count_ == 0) {
        first_row_ = last_row_ = first_col_ = last_col_ = 0;
        return;
    }
    // Blocks are ordered by row first, so the outermost blocks give the outermost rows.
    if (row_emptied && (row == first_row_ || row == last_row_)) {
        // Key >> 8 recovers the row from row * 256 + band; the tree is not empty because
        // cell_count_ is above zero.
        first_row_ = First()->Key >> 8;
        last_row_ = Last()->Key >> 8;
    }
    // Only a column that lost its last cell can move a column bound.
    if (column_counts_[static_cast<std::size_t>(col)] != 0) return;
    if (col == first_col_) {
        // The walk stops because some column count is nonzero while cells remain. Example:
        // first_col_ 2 and counts 0, 0, 0, 0, 3 after the deletion: first_col_ becomes 4.
        while (column_counts_[static_cast<std::size_t>(first_col_)] == 0)
            ++first_col_;
    }
    if (col == last_col_) {
        while (column_counts_[static_cast<std::size_t>(last_col_)] == 0)
            --last_col_;
    }
}

TXLSCellRef* TXLSCellHeap::cell_at_or_after(int row, int col) {
    // NextCellInRow and DeleteCell pass col + 1, which passes MaxCol right of the last column.
    if (col > MaxCol) return nullptr;
    const std::int32_t key = block_key(row, col);
    if (auto* block = static_cast<TXLSCellBlock*>(Find(key))) {
        // Keeps the slots at or above col's slot, and countr_zero picks the lowest. Example: slots
        // 3 and 9 present, col 5: rest holds slot 9.
        const std::uint64_t rest = block->Mask & (~std::uint64_t{0} << (col & 63));
        if (rest != 0) {
            return &cell_at(block->Number(block->Rank(std::countr_zero(rest))));
        }
    }
    // Blocks are never empty, so the next block of the row starts with its first cell.
    auto* next = static_cast<TXLSCellBlock*>(LowerBound(key + 1));
    // The found block may belong to a later row; Key >> 8 gives its row.
    if (!next || (next->Key >> 8) != row) return nullptr;
    return &cell_at(next->Number(0));
}

TXLSCellRef* TXLSCellHeap::cell_at_or_before(int row, int col) {
    // col - 1 from column 0 gives -1.
    if (col < 0) return nullptr;
    const std::int32_t key = block_key(row, col);
    if (auto* block = static_cast<TXLSCellBlock*>(Find(key))) {
        const int slot = col & 63;
        const std::uint64_t below =
            slot == 63 ? block->Mask : block->Mask & ((std::uint64_t{1} << (slot + 1)) - 1);
        if (below != 0) {
            return &cell_at(block->Number(block->Rank(63 - std::countl_zero(below))));
        }
    }
    // Searching from key - 1 skips the block at key, already looked at; the found block's last
    // number is the nearest cell to the left.
    auto* previous = static_cast<TXLSCellBlock*>(UpperBoundBelow(key - 1));
    if (!previous || (previous->Key >> 8) != row) return nullptr;
    return &cell_at(previous->Number(previous->UsedCount() - 1));
}

TXLSCellRef* TXLSCellHeap::FirstCellInRow(int row) {
    const TXLSRowInfo* info = sheet_.RowInfo().Find(row);
    // The row info, not a tree search, gives the first column.
    if (!info || info->FirstUsedCol < 0) return nullptr;
    return FindCell(row, info->FirstUsedCol);
}

TXLSCellRef* TXLSCellHeap::NextCellInRow(const TXLSCellRef& cell) {
    return cell_at_or_after(static_cast<int>(cell.Row), cell.Col + 1);
}

std::uint32_t TXLSCellHeap::slot_of(const TXLSCellRef& cell) const {
    // StringIndex means a formula table entry only for formula cells; -1 or an out-of-range value
    // gives kNoSlot.
    if (cell.Kind != ckFormula || cell.StringIndex < 0 ||
        static_cast<std::size_t>(cell.StringIndex) >= slots_.size())
        return kNoSlot;
    return static_cast<std::uint32_t>(cell.StringIndex);
}

IXLSCompiledFormula* TXLSCellHeap::Formula(const TXLSCellRef& cell) {
    const std::uint32_t number = slot_of(cell);
    if (number == kNoSlot) return nullptr;
    FormulaSlot& slot = slots_[number];
    // After make_copy, source is kNoSlot, so the copy is made once. Without a calculator, or when
    // copying fails, the entry is left with no formula and no link.
    if (slot.source != kNoSlot) make_copy(slot);
    return slot.formula.get();
}

void TXLSCellHeap::make_copy(FormulaSlot& slot) {
    std::unique_ptr<IXLSCompiledFormula> copy;
    // The copy is made and the kept result moved onto it before unlink_copy, which clears kept and
    // may free the source entry read here.
    if (IXLSCalculator* calculator = sheet_.Workbook().EnsureCalculator()) {
        copy =
            calculator->CopyFormula(*slots_[slot.source].formula, slot.row_offset, slot.col_offset);
    }
    if (copy && slot.kept == Kept::Number) copy->SetCachedResult(Variant(slot.kept_number));
    if (copy && slot.kept == Kept::Boolean) copy->SetCachedResult(Variant(slot.kept_number != 0));
    unlink_copy(slot);
    slot.formula = std::move(copy);
}

bool TXLSCellHeap::CopyKeptResult(const TXLSCellRef& cell, int generation, Variant& out) const {
    const std::uint32_t number = slot_of(cell);
    if (number == kNoSlot) return false;
    const FormulaSlot& slot = slots_[number];
    // A kept result read from a file is valid for generation 1 only.
    if (slot.source == kNoSlot || slot.kept == Kept::None || generation != 1) return false;
    out = slot.kept == Kept::Number ? Variant(slot.kept_number) : Variant(slot.kept_number != 0);
    return true;
}

std::uint32_t TXLSCellHeap::become_formula_cell(TXLSCellRef& cell) {
    if (cell.Kind == ckString && cell.StringIndex > 0) {
        sheet_.Workbook().Strings().ReleaseString(cell.StringIndex);
    }
    // DropFormula may put the cell's old entry on the free list, and it is then taken straight
    // back below.
    DropFormula(cell);
    std::uint32_t number = 0;
    if (!free_slots_.empty()) {
        number = free_slots_.back();
        free_slots_.pop_back();
    } else {
        number = static_cast<std::uint32_t>(slots_.size());
        // emplace_back can move every FormulaSlot, so callers take references into slots_ only
        // after this returns.
        slots_.emplace_back();
    }
    cell.StringIndex = static_cast<std::int32_t>(number);
    cell.Kind = ckFormula;
    return number;
}

void TXLSCellHeap::SetFormula(TXLSCellRef& cell, std::unique_ptr<IXLSCompiledFormula> formula) {
    const std::uint32_t number = become_formula_cell(cell);
    slots_[number].formula = std::move(formula);
}

bool TXLSCellHeap::SetFormulaCopy(TXLSCellRef& cell, const TXLSCellRef& source_cell, int row_offset,
                                  int col_offset, const Variant* kept) {
    std::uint32_t source = slot_of(source_cell);
    if (source == kNoSlot) return false;
    // A copy of a copy not made yet copies the same formula, from farther away.
    if (const FormulaSlot& link = slots_[source]; link.source != kNoSlot) {
        row_offset += link.row_offset;
        col_offset += link.col_offset;
        // Example: B copies A at (1, 0); C copying B at (0, 2) becomes a copy of A at (1, 2). One
        // step suffices because a source is never itself a lazy copy.
        source = link.source;
    }
    // Fails before any change, leaving the cell as it was.
    if (!slots_[source].formula) return false;
    // Counted before the cell lets go of its own formula, which may be this very one.
    ++slots_[source].copies;
    const std::uint32_t number = become_formula_cell(cell);
    FormulaSlot& slot = slots_[number];
    slot.source = source;
    slot.row_offset = row_offset;
    slot.col_offset = col_offset;
    // Numbers and Booleans are kept inline, so no copy is made for them.
    if (kept && kept->kind() == Variant::Kind::Double) {
        slot.kept = Kept::Number;
        slot.kept_number = kept->to_double();
    } else if (kept && kept->kind() == Variant::Kind::Boolean) {
        slot.kept = Kept::Boolean;
        slot.kept_number = kept->boolean() ? 1 : 0;
    } else if (kept) {
        // Texts and error values are rare among kept results: the copy is made for them.
        make_copy(slot);
        if (slot.formula) slot.formula->SetCachedResult(*kept);
    }
    return true;
}

void TXLSCellHeap::DropFormula(TXLSCellRef& cell) {
    const std::uint32_t number = slot_of(cell);
    if (number == kNoSlot) return;
    // Cleared first, so slot_of no longer finds the entry whatever becomes of it.
    cell.StringIndex = -1;
    release_slot(number);
}

void TXLSCellHeap::release_slot(std::uint32_t number) {
    FormulaSlot& slot = slots_[number];
    unlink_copy(slot);
    // An entry that still has copies keeps its formula for them; the last unlink_copy frees it.
    if (slot.copies > 0) {
        slot.released = true;
        return;
    }
    slot = FormulaSlot{};
    free_slots_.push_back(number);
}

void TXLSCellHeap::unlink_copy(FormulaSlot& slot) {
    if (slot.source == kNoSlot) return;
    const std::uint32_t source = slot.source;
    slot.source = kNoSlot;
    slot.kept = Kept::None;
    // A source never is a copy not made yet itself, so releasing it ends here.
    if (--slots_[source].copies == 0 && slots_[source].released) {
        slots_[source] = FormulaSlot{};
        free_slots_.push_back(source);
    }
}

TXLSCellRef* TXLSCellHeap::MergeMaster(const TXLSCellRef& cell) {
    if (!cell.Merged) return nullptr;
    // position_key puts the row above 14 bits of column, so each cell with a column below 16384
    // gets its own key.
    auto it = merges_.find(position_key(static_cast<int>(cell.Row), cell.Col));
    if (it == merges_.end()) return nullptr;
    TXLSCellRef* master = FindCell(it->second.master_row, it->second.master_col);
    // The master must still exist and still be marked merged.
    return master && master->Merged ? master : nullptr;
}

bool TXLSCellHeap::IsMergeMaster(const TXLSCellRef& cell) const {
    if (!cell.Merged) return false;
    auto it = merges_.find(position_key(static_cast<int>(cell.Row), cell.Col));
    return it != merges_.end() && it->second.master_row == static_cast<int>(cell.Row) &&
           it->second.master_col == cell.Col;
}

int TXLSCellHeap::MergeRows(const TXLSCellRef& cell) const {
    if (!IsMergeMaster(cell)) return 0;
    // at cannot throw here, since IsMergeMaster found the entry.
    return merges_.at(position_key(static_cast<int>(cell.Row), cell.Col)).rows;
}

int TXLSCellHeap::MergeCols(const TXLSCellRef& cell) const {
    if (!IsMergeMaster(cell)) return 0;
    return merges_.at(position_key(static_cast<int>(cell.Row), cell.Col)).cols;
}

void TXLSCellHeap::MarkMerged(TXLSCellRef& cell, int master_row, int master_col, int rows,
                              int cols) {
    // Overwrites any earlier link of the cell.
    merges_[position_key(static_cast<int>(cell.Row), cell.Col)] =
        MergeLink{master_row, master_col, rows, cols};
    cell.Merged = true;
}

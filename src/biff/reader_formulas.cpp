// The records behind formulas: shared and array formulas (SHRFMLA, ARRAY) after their first
// cell's FORMULA, user-defined names (NAME), and the references formulas make to sheets and books
// (SUPBOOK, EXTERNNAME, EXTERNSHEET). Their token bytes go to the formula engine's codec.
#include <algorithm>

#include "biff/biff_format.h"
#include "biff/biff_string.h"
#include "biff/result_codes.h"
#include "biff/xls_reader.h"
#include "formula/biff_tokens.h"
#include "formula/calculator.h"
#include "platform/byte_reader.h"
#include "platform/code_page.h"
#include "workbook/defined_names.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace {

// The range of a SHRFMLA or ARRAY record: rows as words at 0 and 2, columns as bytes at 4 and 5.
CellRect record_range(std::span<const std::uint8_t> b) {
    return {le::get_u16(b, 0), b[4], le::get_u16(b, 2), b[5]};
}

// The option bits of a NAME kept with it: function, macro, procedure, calculated expression and
// function group (not hidden, which the model has as a flag, nor built-in).
constexpr std::uint16_t kKeptNameOptions = 0x0FDE;

// The most formulas one SHRFMLA record makes room for ahead.
constexpr std::size_t kMaxReservedFormulas = 65536;

bool inside(const CellRect& r, int row, int col) {
    return row >= r.first_row && row <= r.last_row && col >= r.first_col && col <= r.last_col;
}

}  // namespace

TokenNumbering TXLSReader::numbering() const {
    return {name_numbers_, bound_sheet_ids_, text_code_page()};
}

const TXLSCompiledFormula* TXLSReader::master_formula(int row, int col) {
    // The cells of a shared formula follow its first cell row by row: a copy of the last master
    // found is kept, so that the cells need no lookup of it.
    if (last_master_.formula && last_master_.sheet == sheet_index_ && last_master_.row == row &&
        last_master_.col == col)
        return last_master_.formula.get();
    IXLSWorksheet* target = sheet();
    TXLSCellRef* cell = target ? target->CellStore().FindCell(row, col) : nullptr;
    const auto* master =
        cell ? dynamic_cast<const TXLSCompiledFormula*>(target->CellStore().Formula(*cell))
             : nullptr;
    if (!master) return nullptr;
    last_master_ = {sheet_index_, row, col, std::make_unique<TXLSCompiledFormula>(*master), cell};
    return last_master_.formula.get();
}

std::unique_ptr<TXLSCompiledFormula> TXLSReader::copy_of_master(const TXLSCompiledFormula& master,
                                                                int row_offset, int col_offset) {
    auto formula = std::make_unique<TXLSCompiledFormula>();
    if (master.array_link) {
        // Another cell of an array formula: a link to the first cell, without a tree.
        formula->array_link = TXLSArrayFormula{
            false, master.array_link->anchor_row, master.array_link->anchor_col, {}};
        return formula;
    }
    // A cell of a shared formula shares the tree (and moves its parts that are neither absolute
    // nor relative offsets); relative parts resolve against the cell itself.
    formula->tree = master.tree;
    formula->arrays = master.arrays;
    formula->row_shift = master.row_shift + row_offset;
    formula->col_shift = master.col_shift + col_offset;
    return formula;
}

int TXLSReader::on_shared_formula(const Record& r) {
    return place_master_formula(r, false);
}

int TXLSReader::on_array(const Record& r) {
    return place_master_formula(r, true);
}

// The first cell of a shared or array formula gets the formula of the record when the record's
// range holds the cell and its tokens decode; otherwise the cell keeps its value. It keeps the
// result stored with it, as every other cell of the range does: the file's values stay what the
// cells show until they are evaluated again.
int TXLSReader::place_master_formula(const Record& r, bool array) {
    std::optional<PendingMaster> master;
    master.swap(pending_master_);
    IXLSWorksheet* target = sheet();
    if (!master || !tokens_ || !target) return biff_codes::kOk;
    const CellRect range = record_range(r.body);
    if (!inside(range, master->row, master->col)) return biff_codes::kOk;
    std::unique_ptr<TXLSCompiledFormula> formula =
        tokens_->DecodeFormula(r.body, array ? 12 : 8, biff_version_, numbering());
    if (!formula) return biff_codes::kOk;
    if (array) {
        formula->array_link = TXLSArrayFormula{true, master->row, master->col, range};
    } else {
        // Every cell of the range is about to become a formula; a damaged range claims no more
        // than a column of cells.
        const auto cells = static_cast<std::size_t>(range.last_row - range.first_row + 1) *
                           static_cast<std::size_t>(range.last_col - range.first_col + 1);
        target->CellStore().ReserveFormulas(std::min<std::size_t>(cells, kMaxReservedFormulas));
    }
    if (master->cached) formula->SetCachedResult(*master->cached);
    last_master_.formula.reset();
    target->SetCellFormula(master->row, master->col, std::move(formula));
    return biff_codes::kOk;
}

void TXLSReader::add_user_name(std::span<const std::uint8_t> b) {
    name_numbers_.push_back(0);
    if (!tokens_ || b.size() < 15) return;
    const bool biff8 = biff_version_ >= bof_version::kBiff8;
    const std::size_t length = b[3];
    const std::size_t formula_size = le::get_u16(b, 4);
    if (length == 0) return;
    std::size_t at = 14;
    const bool wide = biff8 && (b[at++] & 0x01) != 0;
    const std::size_t text_bytes = wide ? 2 * length : length;
    if (b.size() - at < text_bytes || b.size() - at - text_bytes < formula_size) return;
    std::u16string text;
    if (wide) {
        for (std::size_t i = 0; i < length; ++i)
            text += static_cast<char16_t>(le::get_u16(b, at + 2 * i));
    } else {
        text = CodePage::to_utf16(
            std::string_view(reinterpret_cast<const char*>(b.data() + at), length),
            biff8 ? string_code_page() : text_code_page());
    }
    at += text_bytes;

    IXLSWorkSheets& sheets = workbook_.Worksheets();
    int sheet_id = -1;
    if (biff8) {
        const std::size_t tab = le::get_u16(b, 8);
        if (tab > 0) {
            if (tab > bound_sheet_ids_.size() || bound_sheet_ids_[tab - 1] == 0) return;
            sheet_id = bound_sheet_ids_[tab - 1];
        }
    } else if (const auto index = static_cast<std::int16_t>(le::get_u16(b, 6)); index > 0) {
        IXLSWorksheet* scope = sheets.Item(sheets.IndexOfName(ExternSheetName(index)));
        if (!scope) return;
        sheet_id = scope->SheetId();
    }
    TXLSDefinedName name;
    name.Name = std::move(text);
    name.SheetId = sheet_id;
    const std::uint16_t options = le::get_u16(b, 0);
    name.Hidden = (options & 0x01) != 0;
    name.Options = options & kKeptNameOptions;
    name.Empty = formula_size == 0;
    const int number = workbook_.Names().Add(std::move(name));
    name_numbers_.back() = number;
    if (formula_size == 0) return;
    const auto first = b.begin() + static_cast<std::ptrdiff_t>(at);
    deferred_names_.push_back(
        {number,
         std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(formula_size))});
}

// A name whose formula does not decode stays without one: formulas that use it then find no
// value, and the writer leaves it out.
void TXLSReader::decode_names() {
    auto* calculator = dynamic_cast<TXLSCalculator*>(workbook_.Calculator());
    for (DeferredName& deferred : deferred_names_) {
        if (!tokens_) break;
        std::unique_ptr<TXLSCompiledFormula> formula = tokens_->DecodeFormulaTokens(
            deferred.formula, 0, biff_version_, deferred.formula.size(), numbering());
        TXLSDefinedName* name = workbook_.Names().Item(deferred.number);
        if (!formula || !name) continue;
        if (calculator) {
            std::u16string text;
            if (calculator->Formula().RenderText(*formula, 0, 0, FormulaSyntax::Cells(), text) == 1)
                name->Text = std::move(text);
        }
        name->Formula = std::move(formula);
    }
    deferred_names_.clear();
}

int TXLSReader::on_supbook(const Record& r) {
    if (biff_version_ < bof_version::kBiff8) return biff_codes::kOk;
    flush_book();
    const std::span<const std::uint8_t> b = r.body;
    TXLSExternSheet::Book book;
    const std::uint16_t marker = le::get_u16(b, 2);
    if (b.size() == 4 && marker == 0x0401) {
        book.kind = TXLSExternSheet::BookKind::Self;
    } else if (b.size() == 4 && marker == 0x3A01) {
        book.kind = TXLSExternSheet::BookKind::AddIns;
    } else {
        book.kind = TXLSExternSheet::BookKind::External;
        std::size_t at = 2;
        book.file_name = ReadBiffString(b, at, false, true);
    }
    pending_book_ = std::move(book);
    return biff_codes::kOk;
}

int TXLSReader::on_extern_name(const Record& r) {
    if (biff_version_ < bof_version::kBiff8 || !pending_book_) return biff_codes::kOk;
    std::size_t at = 6;
    pending_book_->names.push_back(ReadBiffString(r.body, at, true, true));
    return biff_codes::kOk;
}

void TXLSReader::flush_book() {
    if (!pending_book_) return;
    supbook_books_.push_back(workbook_.ExternSheets().AddBook(std::move(*pending_book_)));
    pending_book_.reset();
}

int TXLSReader::on_extern_sheet(const Record& r) {
    if (biff_version_ < bof_version::kBiff8) {
        std::u16string name;
        if (r.body.size() >= 2 && r.body[1] == 3) {
            const auto* first = reinterpret_cast<const char*>(r.body.data() + 2);
            name = CodePage::to_utf16(std::string_view(first, r.body.size() - 2), text_code_page());
        }
        biff5_extern_sheets_.push_back(std::move(name));
        return biff_codes::kOk;
    }
    // BIFF8: the references into the supporting books, numbered from 1 in record order.
    if (substream_ != Substream::Globals || r.body.size() < 2) return biff_codes::kOk;
    flush_book();
    TXLSExternSheet& table = workbook_.ExternSheets();
    const std::size_t count =
        std::min<std::size_t>(le::get_u16(r.body, 0), (r.body.size() - 2) / 6);
    int unknown_book = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 2 + 6 * i;
        const std::size_t supbook = le::get_u16(r.body, at);
        const int first = le::get_u16(r.body, at + 2), last = le::get_u16(r.body, at + 4);
        TXLSExternSheet::Entry entry;
        if (supbook < supbook_books_.size()) {
            entry.book = supbook_books_[supbook];
        } else {
            // Keeps the numbering of the entries after it; nothing can resolve through it.
            if (unknown_book < 0) {
                TXLSExternSheet::Book unknown;
                unknown.kind = TXLSExternSheet::BookKind::External;
                unknown_book = table.AddBook(std::move(unknown));
            }
            entry.book = unknown_book;
        }
        if (table.BookOf(entry).kind == TXLSExternSheet::BookKind::Self) {
            // Sheet ids; a sheet the model lacks (or 0xFFFE/0xFFFF) has none.
            auto id = [&](int position) {
                if (position >= static_cast<int>(bound_sheet_ids_.size())) return -1;
                const int sheet_id = bound_sheet_ids_[static_cast<std::size_t>(position)];
                return sheet_id == 0 ? -1 : sheet_id;
            };
            entry.first_sheet = id(first);
            entry.last_sheet = id(last);
        } else {
            entry.first_sheet = first;
            entry.last_sheet = last;
        }
        table.AddEntry(entry);
    }
    return biff_codes::kOk;
}

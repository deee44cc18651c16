// The cell records of a worksheet: texts, numbers (with RK decoding and the 1904 correction),
// Booleans, blank cells, and formula cells, which keep the result stored with them.
#include "biff/biff_format.h"
#include "biff/biff_string.h"
#include "biff/reader_strings.h"
#include "biff/result_codes.h"
#include "biff/xls_reader.h"
#include "formula/biff_tokens.h"
#include "formula/compiled_formula.h"
#include "platform/byte_reader.h"
#include "platform/code_page.h"
#include "platform/variant.h"
#include "workbook/cell_formats.h"
#include "workbook/cell_value.h"
#include "workbook/string_table.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace {

// Days from 1 January 1900 to 1 January 1904 in the 1900 date system.
constexpr double kDate1904Offset = 1462;

// Row, column and XF, the first three words of every cell record.
struct CellHeader {
    int row;
    int col;
    int xf;
};

// The dispatch table has checked the body's size.
CellHeader cell_header(std::span<const std::uint8_t> b) {
    return {le::get_u16(b, 0), le::get_u16(b, 2), le::get_u16(b, 4)};
}

// Stores a value and then gives the cell its format; a cell outside the sheet is left out.
void store_value(IXLSWorksheet* sheet, int row, int col, int xf, const Variant& value) {
    if (!sheet) return;
    TXLSCellRef* cell = sheet->CellStore().GetOrCreateCell(row, col);
    if (!cell) return;
    StoreCellValue(*cell, *sheet, value);
    sheet->SetCellXF(*cell, xf);
}

// The same for a text, kept as it is: what storing "'" + text as a value gives, without
// building that string.
void store_text_value(IXLSWorksheet* sheet, int row, int col, int xf, std::u16string_view text,
                      std::uint32_t hash) {
    if (!sheet) return;
    TXLSCellRef* cell = sheet->CellStore().GetOrCreateCell(row, col);
    if (!cell) return;
    store_cell_text(*cell, *sheet, text, hash);
    sheet->SetCellXF(*cell, xf);
}

}  // namespace

void TXLSReader::store_number(int row, int col, int xf, double value) {
    IXLSWorksheet* target = sheet();
    if (!target) return;
    store_value(target, row, col, xf, Variant(corrected_number(row, col, xf, value)));
}

void TXLSReader::store_text(int row, int col, int xf, std::u16string_view text) {
    // Texts that look like formulas or numbers stay as they are.
    store_text_value(sheet(), row, col, xf, text, TXLSStringTable::Hash(text));
}

int TXLSReader::on_label_sst(const Record& r) {
    const CellHeader h = cell_header(r.body);
    const std::size_t index = le::get_u32(r.body, 6);
    // Cells mostly take the strings in the table's order: the slot of the string table that the
    // next one will look at is fetched while this one is stored, so the lookup of a new text
    // need not wait for memory.
    workbook_.Strings().PrefetchHash(shared_strings_.hash(index + 1));
    // A string number the table lacks gives an empty text.
    text_buffer_.clear();
    shared_strings_.append(index, text_buffer_);
    store_text_value(sheet(), h.row, h.col, h.xf, text_buffer_, shared_strings_.hash(index));
    return biff_codes::kOk;
}

int TXLSReader::on_label(const Record& r) {
    const CellHeader h = cell_header(r.body);
    const std::size_t count = le::get_u16(r.body, 6);
    std::uint8_t options = 0;
    std::size_t at = 8;
    if (biff_version_ >= bof_version::kBiff8) {
        if (r.body.size() < 9) return biff_codes::kOk;
        options = r.body[8];
        at = 9;
    }
    std::u16string text;
    const std::span<const std::uint8_t> chars = r.body.subspan(at);
    if (options == 0) {
        const std::size_t n = std::min(count, chars.size());
        text = CodePage::to_utf16(
            std::string(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(n)),
            text_code_page());
    } else if (options == 1) {
        const std::size_t n = std::min(count, chars.size() / 2);
        text.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            text[i] = static_cast<char16_t>(le::get_u16(chars, 2 * i));
    }
    store_text(h.row, h.col, h.xf, text);
    return biff_codes::kOk;
}

int TXLSReader::on_rstring(const Record& r) {
    const CellHeader h = cell_header(r.body);
    std::size_t at = 6;
    const std::u16string text =
        ReadBiffString(r.body, at, false, biff_version_ >= bof_version::kBiff8, string_code_page());
    store_text(h.row, h.col, h.xf, text);
    return biff_codes::kOk;
}

int TXLSReader::on_number(const Record& r) {
    const CellHeader h = cell_header(r.body);
    store_number(h.row, h.col, h.xf, le::get_f64(r.body, 6));
    return biff_codes::kOk;
}

int TXLSReader::on_rk(const Record& r) {
    const CellHeader h = cell_header(r.body);
    store_number(h.row, h.col, h.xf, decode_rk(le::get_u32(r.body, 6)));
    return biff_codes::kOk;
}

int TXLSReader::on_mulrk(const Record& r) {
    const int row = le::get_u16(r.body, 0);
    const int first_col = le::get_u16(r.body, 2);
    // The count follows from the body length; the last column word at the end is not needed.
    const std::size_t count = (r.body.size() - 6) / 6;
    for (std::size_t i = 0; i < count; ++i) {
        const int col = first_col + static_cast<int>(i);
        if (col > MaxCol) break;
        const std::size_t at = 4 + 6 * i;
        store_number(row, col, le::get_u16(r.body, at), decode_rk(le::get_u32(r.body, at + 2)));
    }
    return biff_codes::kOk;
}

int TXLSReader::on_blank(const Record& r) {
    const CellHeader h = cell_header(r.body);
    store_value(sheet(), h.row, h.col, h.xf, Variant::null());
    return biff_codes::kOk;
}

int TXLSReader::on_mulblank(const Record& r) {
    const int row = le::get_u16(r.body, 0);
    const int first_col = le::get_u16(r.body, 2);
    const std::size_t count = (r.body.size() - 6) / 2;
    IXLSWorksheet* target = sheet();
    for (std::size_t i = 0; i < count; ++i) {
        const int col = first_col + static_cast<int>(i);
        if (col > MaxCol) break;
        store_value(target, row, col, le::get_u16(r.body, 4 + 2 * i), Variant::null());
    }
    return biff_codes::kOk;
}

int TXLSReader::on_boolerr(const Record& r) {
    const CellHeader h = cell_header(r.body);
    // An error value has no cell form: the cell keeps only its format.
    const Variant value = r.body[7] == 0 ? Variant(r.body[6] == 1) : Variant::null();
    store_value(sheet(), h.row, h.col, h.xf, value);
    return biff_codes::kOk;
}

double TXLSReader::corrected_number(int row, int col, int xf, double value) {
    if (workbook_.Date1904()) {
        // A serial of the 1904 date system becomes one of the 1900 system.
        IXLSWorksheet* target = sheet();
        const int format = xf != 0 || !target ? xf : target->GetCellXF(row, col);
        if (workbook_.Styles().IsDateFormat(format)) value += kDate1904Offset;
    }
    return value;
}

std::optional<Variant> TXLSReader::formula_result(std::span<const std::uint8_t> b, int row, int col,
                                                  int xf) {
    if (le::get_u16(b, 12) != 0xFFFF)
        return Variant(corrected_number(row, col, xf, le::get_f64(b, 6)));
    switch (b[6]) {
        case 1:
            return Variant(b[8] != 0);
        case 2:
            return Variant::error(b[8]);
        case 3:
            return Variant(std::u16string_view());
        default:
            return std::nullopt;  // a text, in the STRING record that follows
    }
}

// A formula cell becomes a formula whose kept result is the one the file stores with it. The
// result is kept for "always calculate" and "calculate on load" formulas too (option bits 0 and
// 1): it is the last one computed, the only value there is. A formula whose tokens do not decode
// (or a workbook without a formula engine) leaves the cell with that result as a plain value; an
// error or an empty text then leaves it with only its format.
int TXLSReader::on_formula(const Record& r) {
    const CellHeader h = cell_header(r.body);
    pending_string_cell_.reset();
    pending_master_.reset();
    const std::span<const std::uint8_t> b = r.body;
    IXLSWorksheet* target = sheet();
    const std::optional<Variant> cached = formula_result(b, h.row, h.col, h.xf);
    if (!cached) pending_string_cell_ = {h.row, h.col};  // the text follows in STRING

    std::unique_ptr<IXLSCompiledFormula> formula;
    if (tokens_ && target && b.size() >= 22) {
        if (b.size() >= 27 && le::get_u16(b, 20) >= 5 && b[22] == 0x01) {
            // A cell of a shared or array formula, pointing at the formula's first cell.
            const int master_row = le::get_u16(b, 23), master_col = le::get_u16(b, 25);
            if (master_row == h.row && master_col == h.col) {
                pending_master_ = PendingMaster{h.row, h.col, cached};
            } else if (const TXLSCompiledFormula* master = master_formula(master_row, master_col)) {
                if (master->array_link) {
                    formula = copy_of_master(*master, h.row - master_row, h.col - master_col);
                } else if (place_shared_copy(h.row, h.col, h.xf, cached)) {
                    return biff_codes::kOk;
                }
            }
        } else {
            formula = tokens_->DecodeFormula(b, 20, biff_version_, numbering());
        }
    }
    if (formula) {
        if (cached) formula->SetCachedResult(std::move(*cached));
        if (TXLSCellRef* cell = target->CellStore().GetOrCreateCell(h.row, h.col)) {
            target->SetCellFormula(*cell, std::move(formula));
            target->SetCellXF(*cell, h.xf);
        }
        return biff_codes::kOk;
    }
    if (cached &&
        (cached->kind() == Variant::Kind::Double || cached->kind() == Variant::Kind::Boolean)) {
        store_value(target, h.row, h.col, h.xf, *cached);
    } else if (target) {
        target->SetCellXF(h.row, h.col, h.xf);
    }
    return biff_codes::kOk;
}

// A cell of a shared formula refers to the formula of the first cell: the store makes the cell's
// own copy only when it is asked for, so that opening a long column of them stays cheap.
bool TXLSReader::place_shared_copy(int row, int col, int xf, const std::optional<Variant>& cached) {
    IXLSWorksheet* target = sheet();
    TXLSCellRef* cell = target->CellStore().GetOrCreateCell(row, col);
    if (!cell || !last_master_.cell) return false;
    const int row_offset = row - last_master_.row, col_offset = col - last_master_.col;
    if (!target->CellStore().SetFormulaCopy(*cell, *last_master_.cell, row_offset, col_offset,
                                            cached ? &*cached : nullptr))
        return false;
    target->SetCellXF(*cell, xf);
    return true;
}

int TXLSReader::on_string(const Record& r) {
    if (!pending_string_cell_) return biff_codes::kOk;
    const auto [row, col] = *pending_string_cell_;
    pending_string_cell_.reset();
    const std::u16string text =
        read_continued_string(r.group, biff_version_ >= bof_version::kBiff8, string_code_page());
    IXLSWorksheet* target = sheet();
    if (!target) return biff_codes::kOk;
    if (IXLSCompiledFormula* formula = target->CellFormula(row, col)) {
        formula->SetCachedResult(Variant(text));
        return biff_codes::kOk;
    }
    if (text.empty()) return biff_codes::kOk;
    if (TXLSCellRef* cell = target->CellStore().GetOrCreateCell(row, col))
        store_cell_text(*cell, *target, text);
    return biff_codes::kOk;
}

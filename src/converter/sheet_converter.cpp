#include "converter/sheet_converter.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "converter/field_names.h"
#include "platform/code_page.h"
#include "platform/regional_settings.h"
#include "platform/variant_text.h"
#include "workbook/cell_value.h"
#include "workbook/range.h"
#include "workbook/sheet_list.h"
#include "workbook/string_table.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace {

// The width every character field starts from, and what a longer text adds to its length.
constexpr std::size_t kMinimumCharacterWidth = 20;
constexpr std::size_t kWidthMargin = 2;
// The widest character field a record holds: 65,535 bytes with the deletion flag.
constexpr std::size_t kMaxCharacterWidth = 65534;
// The longest record and header a table holds, and the size of one field descriptor.
constexpr long long kMaxRecordBytes = 65535;
constexpr long long kMaxHeaderBytes = 65535;
constexpr long long kDescriptorBytes = 32;
// Header texts give at most this many UTF-16 characters of a field name.
constexpr std::size_t kNameCharacters = 10;
// Progress is told every this many units (cells of the layout scan, rows of the transfer).
constexpr std::int64_t kProgressStep = 1024;
// A layout scan of at least this many cells is shared with a worker thread.
constexpr std::int64_t kParallelScanCells = 65536;

// Reads cell texts one after the other into buffers it keeps, so that a scan over many cells
// does not allocate for each. The value read is exactly that of Cells.Item(row, col).Value; the
// model's cell lookup is used without making the one-cell range object.
class CellTextReader {
public:
    explicit CellTextReader(IXLSWorksheet& sheet)
        : sheet_(sheet), code_page_(regional_settings().ansi_code_page) {}
    IXLSWorksheet& sheet() const { return sheet_; }
    CellTextReader(const CellTextReader&) = delete;
    CellTextReader& operator=(const CellTextReader&) = delete;
    CellTextReader(CellTextReader&&) = default;

    // A reader of the same sheet that looks at the block found here without a copy of it; this
    // reader must outlive it and find no other block meanwhile.
    CellTextReader sharing_block() const {
        CellTextReader other(sheet_);
        other.found_ = found_;
        other.first_row_ = first_row_;
        other.rows_ = rows_;
        other.first_col_ = first_col_;
        other.cols_ = cols_;
        other.formula_values_ = formula_values_;
        return other;
    }

    // Looks up the cells of a block (1-based, inclusive) row after row, where neighbouring cells
    // share their block of the store, so that a scan of the block column after column need not
    // search the store for every cell. The formula cells among them are evaluated here, in row
    // order, and their values kept: reading them later changes nothing in the model. Nothing is
    // kept for a block that does not lie within the sheet or is too large.
    void find_block(long long first_row, long long last_row, long long first_col,
                    long long last_col) {
        found_ = {};
        owned_.clear();
        formula_values_.reset();
        const bool inside = first_row >= 1 && last_row <= MaxRow + 1LL && first_col >= 1 &&
                            last_col <= MaxCol + 1LL;
        if (!inside || last_row < first_row || last_col < first_col) return;
        const long long rows = last_row - first_row + 1;
        const long long cols = last_col - first_col + 1;
        if (rows * cols > kMaxFoundCells) return;
        owned_.assign(static_cast<std::size_t>(rows * cols), nullptr);
        TXLSCellHeap& store = sheet_.CellStore();
        for (long long r = 0; r < rows; ++r) {
            for (long long c = 0; c < cols; ++c) {
                TXLSCellRef* cell = store.FindCell(static_cast<int>(first_row - 1 + r),
                                                   static_cast<int>(first_col - 1 + c));
                const auto index = static_cast<std::size_t>(c * rows + r);
                if (cell && cell->Kind == ckFormula) {
                    if (!formula_values_) formula_values_ = std::make_shared<FormulaValues>();
                    formula_values_->emplace(index, cell_value(sheet_, cell));
                }
                owned_[index] = cell;
            }
        }
        found_ = owned_;
        first_row_ = first_row;
        rows_ = rows;
        first_col_ = first_col;
        cols_ = cols;
    }

    const std::u16string& wide(long long row, long long col) {
        if (row < 1 || row > MaxRow + 1LL || col < 1 || col > MaxCol + 1LL) throw RangeIndexError();
        wide_.clear();
        const long long r = row - first_row_;
        const long long c = col - first_col_;
        if (!found_.empty() && r >= 0 && r < rows_ && c >= 0 && c < cols_) {
            const auto index = static_cast<std::size_t>(c * rows_ + r);
            TXLSCellRef* cell = found_[index];
            if (cell && cell->Kind == ckFormula && formula_values_) {
                append_variant_text(wide_, formula_values_->at(index));
            } else {
                append_variant_text(wide_, cell_value(sheet_, cell));
            }
        } else {
            append_variant_text(
                wide_, cell_value(sheet_, static_cast<int>(row - 1), static_cast<int>(col - 1)));
        }
        return wide_;
    }

    // True when every cell of the block lies found: reading them then only reads the model, so
    // that readers on several threads may share the workbook.
    bool block_found() const { return !found_.empty(); }

    const std::string& ansi(long long row, long long col) {
        if (const std::u16string* text = string_cell_text(row, col)) return to_ansi(*text);
        return to_ansi(wide(row, col));
    }

    const std::string& to_ansi(std::u16string_view text) {
        CodePage::from_utf16(text, code_page_, ansi_);
        return ansi_;
    }

private:
    // The text of a string cell of the found block, straight from the string table: the value
    // would be that very text. Nothing for other cells, merged ones and cells outside the block.
    const std::u16string* string_cell_text(long long row, long long col) const {
        const long long r = row - first_row_;
        const long long c = col - first_col_;
        if (found_.empty() || r < 0 || r >= rows_ || c < 0 || c >= cols_) return nullptr;
        const TXLSCellRef* cell = found_[static_cast<std::size_t>(c * rows_ + r)];
        if (!cell || cell->Kind != ckString || cell->Merged) return nullptr;
        return &sheet_.Workbook().Strings().GetString(cell->StringIndex);
    }

    // Eight bytes a cell: at most 32 MB of found cells.
    static constexpr long long kMaxFoundCells = 1LL << 22;

    IXLSWorksheet& sheet_;
    int code_page_;
    std::u16string wide_;
    std::string ansi_;
    std::vector<TXLSCellRef*> owned_;      // the cells of the block found here
    std::span<TXLSCellRef* const> found_;  // column after column; empty when none is found
    // The values of the found block's formula cells, by their place in it; shared with readers
    // of the same block.
    using FormulaValues = std::unordered_map<std::size_t, Variant>;
    std::shared_ptr<FormulaValues> formula_values_;
    long long first_row_ = 0;
    long long rows_ = 0;
    long long first_col_ = 0;
    long long cols_ = 0;
};

// What the layout scan finds out about one column.
struct ColumnLayout {
    std::size_t width = kMinimumCharacterWidth;
    bool numeric = true;
};

// Reads the texts of a block's columns into `texts`, column after column, and each column's
// layout into `layouts` (one per column); `step` is called after each cell.
template <class Step>
void scan_columns(CellTextReader& cells, long long first_row, long long last_row,
                  long long first_col, long long last_col, BlockTexts& texts, ColumnLayout* layouts,
                  Step&& step) {
    for (long long c = first_col; c <= last_col; ++c) {
        ColumnLayout& layout = layouts[c - first_col];
        for (long long r = first_row; r <= last_row; ++r) {
            const std::string& text = cells.ansi(r, c);
            texts.add(text);
            if (text.size() > layout.width) layout.width = text.size() + kWidthMargin;
            if (layout.numeric && !IsNumber(text)) layout.numeric = false;
            step();
        }
    }
}

// Deleting a working file never reports failure.
void delete_file(const std::string& path) {
    std::remove(path.c_str());
}

// The refusal of a column whose longest text is `bytes` long: the column by its letters and its
// number, as the view's headings and the boxes show it.
std::u16string column_too_wide_text(long long col, std::size_t bytes) {
    std::u16string text(u"列 ");
    text += column_letters(static_cast<int>(col - 1));
    text += u"（第 ";
    text += CodePage::utf8_to_utf16(std::to_string(col));
    text += u" 列）中的文字长达 ";
    text += CodePage::utf8_to_utf16(std::to_string(bytes));
    text += converter_text::kColumnTooWide;
    return text;
}

std::string column_name(long long col) {
    return "F" + std::to_string(col);
}

TextBlock data_block(IXLSWorksheet& sheet, long long first_data_row, long long last_row,
                     long long first_col, long long last_col) {
    return TextBlock{
        &sheet, sheet.Workbook().RecalcGeneration(), first_data_row, last_row, first_col, last_col};
}

// The layout scan of a block's data rows: each column's layout, one per column; the texts read
// are kept in `scanned` for the transfer.
std::vector<ColumnLayout> scan_layout(CellTextReader& cells, long long first_data_row,
                                      long long EndRow, long long StartCol, long long EndCol,
                                      BlockTexts& scanned, ConversionHost& host) {
    IXLSWorksheet& sheet = cells.sheet();
    const std::int64_t rows = EndRow >= first_data_row ? EndRow - first_data_row + 1 : 0;
    const std::int64_t columns = EndCol >= StartCol ? EndCol - StartCol + 1 : 0;
    const std::int64_t total = rows * columns;
    std::int64_t done = 0;
    host.Progress(ConversionStep::layout, 0, total);
    scanned.start(data_block(sheet, first_data_row, EndRow, StartCol, EndCol));
    cells.find_block(first_data_row, EndRow, StartCol, EndCol);
    std::vector<ColumnLayout> layouts(static_cast<std::size_t>(columns));
    // A big found block has its later columns scanned on a worker thread, into texts of their
    // own that join the kept texts afterwards; progress counts this thread's cells.
    const bool split = cells.block_found() && columns >= 2 && total >= kParallelScanCells;
    const long long worker_first = split ? StartCol + columns / 2 : EndCol + 1;
    const std::int64_t own_total = (worker_first - StartCol) * rows;
    BlockTexts worker_texts;
    std::exception_ptr worker_failure;
    {
        std::jthread worker;
        if (split) {
            worker_texts.start(data_block(sheet, first_data_row, EndRow, worker_first, EndCol));
            worker = std::jthread([&, worker_cells = cells.sharing_block()]() mutable {
                try {
                    scan_columns(
                        worker_cells, first_data_row, EndRow, worker_first, EndCol, worker_texts,
                        &layouts[static_cast<std::size_t>(worker_first - StartCol)], [] {});
                    worker_texts.finish();
                } catch (...) {
                    worker_failure = std::current_exception();
                }
            });
        }
        scan_columns(cells, first_data_row, EndRow, StartCol, worker_first - 1, scanned,
                     layouts.data(), [&] {
                         if (++done % kProgressStep == 0)
                             host.Progress(ConversionStep::layout, done * total / own_total, total);
                     });
    }
    if (worker_failure) std::rethrow_exception(worker_failure);
    if (split) scanned.add_all(std::move(worker_texts));
    scanned.finish();
    host.Progress(ConversionStep::layout, total, total);
    return layouts;
}

// Why a block of `columns` columns can never make a table, whatever its cells hold: every field
// takes at least the narrowest width and one descriptor in the header. Empty when it can.
std::string block_too_wide(long long columns) {
    const long long record = 1 + columns * static_cast<long long>(kMinimumCharacterWidth);
    const long long header = kDescriptorBytes * (columns + 1) + 1;
    if (record <= kMaxRecordBytes && header <= kMaxHeaderBytes) return {};
    const long long most =
        std::min((kMaxRecordBytes - 1) / static_cast<long long>(kMinimumCharacterWidth),
                 (kMaxHeaderBytes - 1) / kDescriptorBytes - 1);
    return "the block has " + std::to_string(columns) + " columns; a table holds at most " +
           std::to_string(most) + " fields (records and headers of at most 65535 bytes)";
}

// Whether every character field of the layout fits a record; when one does not, says which
// column holds the text too long for it.
bool fits_character_fields(const std::vector<ColumnLayout>& layouts, long long StartCol,
                           ConversionHost& host) {
    for (std::size_t k = 0; k < layouts.size(); ++k) {
        const ColumnLayout& layout = layouts[k];
        if (layout.numeric || layout.width <= kMaxCharacterWidth) continue;
        const long long col = StartCol + static_cast<long long>(k);
        host.ShowMessage(column_too_wide_text(col, layout.width - kWidthMargin), MessageKind::error,
                         {});
        return false;
    }
    return true;
}

}  // namespace

std::string CellText(IXLSWorksheet& sheet, long long row, long long col) {
    CellTextReader reader(sheet);
    return reader.ansi(row, col);
}

SheetConverter::SheetConverter(IXLSWorkBook& workbook, ConversionHost& host)
    : workbook_(&workbook), host_(host) {
    // The form's settings; the datasets keep the other properties as a new instance has them.
    newdbf.SetDBFTable(&tbl_dbf);
    newdbf.SetDBFType(TDBFTypes::FoxPro2);
    newdbf.SetAutoOverwrite(false);
    newdbf.set_overwrite_question(
        [this](std::string_view text) { return host_.AskOverwrite(text); });
}

std::optional<std::string> SheetConverter::csv_file() const {
    if (csv_file_chosen_) return csv_file_;
    return host_.AppDir() + std::string(kWorkingCsvName);
}

IXLSWorksheet* SheetConverter::sheet_on_display() {
    const std::u16string caption = host_.ActiveSheetCaption();
    IXLSWorkSheets& sheets = workbook_->Worksheets();
    IXLSWorksheet* sheet = sheets.Item(sheets.IndexOfName(caption));
    if (!sheet) {
        std::u16string text(converter_text::kNoSuchSheet);
        text += caption;
        host_.ShowMessage(text, MessageKind::error, {});
    }
    return sheet;
}

bool SheetConverter::Convert(long long StartRow, long long EndRow, long long StartCol,
                             long long EndCol) {
    prepare_working_table();
    return convert_block(StartRow, EndRow, StartCol, EndCol) == Outcome::transferred;
}

void SheetConverter::prepare_working_table() {
    const std::string app_dir = host_.AppDir();
    delete_file(app_dir + std::string(kWorkingTableName));
    dbf_app.Close();
    tbl_dbf.Close();
    tbl_dbf.SetDatabaseName(app_dir);
    tbl_dbf.SetTableName(kWorkingTableName);
}

SheetConverter::Outcome SheetConverter::convert_block(long long StartRow, long long EndRow,
                                                      long long StartCol, long long EndCol) {
    if (!BuildTableLayout(host_.ActiveSheetCaption(), StartRow, EndRow, StartCol, EndCol))
        return Outcome::stopped;
    if (!TransferRecords(host_.ActiveSheetCaption(), StartRow, EndRow, StartCol, EndCol))
        return Outcome::failed;
    return Outcome::transferred;
}

bool SheetConverter::BuildTableLayout(const std::u16string& SheetName, long long StartRow,
                                      long long EndRow, long long StartCol, long long EndCol) {
    (void)SheetName;  // the caption is read again, as the window's method does
    scanned_.clear();
    delete_file(host_.AppDir() + std::string(kWorkingTableName));
    IXLSWorksheet* sheet = sheet_on_display();
    if (!sheet) return false;
    csv_result_ = 0;
    FFieldNames.clear();
    FFieldTypes.clear();
    FFieldSizes.clear();
    newdbf.CreateFields().clear();

    // Decided before a single cell is read: scanning a block this wide could take minutes. A
    // column outside the sheet is left to the scan, whose range addressing refuses it.
    const bool columns_inside = StartCol >= 1 && EndCol <= MaxCol + 1LL;
    if (const std::string why = columns_inside ? block_too_wide(EndCol - StartCol + 1) : "";
        !why.empty()) {
        host_.ShowMessage(converter_text::kCreateFailed, MessageKind::error, why);
        return false;
    }
    const bool header = host_.HeaderChecked();
    const long long first_data_row = header ? StartRow + 1 : StartRow;
    CellTextReader cells(*sheet);
    const std::vector<ColumnLayout> layouts =
        scan_layout(cells, first_data_row, EndRow, StartCol, EndCol, scanned_, host_);
    if (!fits_character_fields(layouts, StartCol, host_)) {
        scanned_.clear();
        return false;
    }
    if (const auto csv = csv_file()) {
        csv_result_ = sheet->SaveAs(CodePage::utf8_to_utf16(*csv));
    }
    for (const ColumnLayout& layout : layouts) {
        if (layout.numeric) {
            FFieldTypes.emplace_back("N;");
            FFieldSizes.emplace_back("30;2");
        } else {
            FFieldTypes.emplace_back("C;");
            FFieldSizes.push_back(std::to_string(layout.width) + ";0");
        }
    }
    FieldNames names(regional_settings().ansi_code_page);
    for (long long c = StartCol; c <= EndCol; ++c) {
        std::string name;
        if (header) {
            std::u16string_view text = cells.wide(StartRow, c);
            name = cells.to_ansi(text.substr(0, kNameCharacters));
        }
        FFieldNames.push_back(names.add(name.empty() ? column_name(c) : name));
    }
    for (std::size_t k = 0; k < FFieldNames.size(); ++k) {
        newdbf.CreateFields().push_back(FFieldNames[k] + ";" + FFieldTypes[k] + FFieldSizes[k]);
    }
    create_working_table();
    return true;
}

void SheetConverter::create_working_table() {
    try {
        newdbf.CreateTable();
        if (private_table_ || exclusive_transfer_) tbl_dbf.Close();
    } catch (const std::exception& e) {
        host_.ShowMessage(converter_text::kCreateFailed, MessageKind::error, e.what());
    } catch (...) {
        host_.ShowMessage(converter_text::kCreateFailed, MessageKind::error, {});
    }
}

bool SheetConverter::TransferRecords(const std::u16string& SheetName, long long StartRow,
                                     long long EndRow, long long StartCol, long long EndCol) {
    (void)SheetName;  // the caption is read again, as the window's method does
    try {
        IXLSWorksheet* sheet = sheet_on_display();
        if (!sheet) return false;
        dbf_app.Close();
        dbf_app.SetDatabaseName(host_.AppDir());
        dbf_app.SetTableName(kWorkingTableName);
        const bool alone = private_table_ || exclusive_transfer_;
        dbf_app.SetExclusive(alone);
        dbf_app.SetScratch(alone);
        dbf_app.Open();
        const long long first_data_row = host_.HeaderChecked() ? StartRow + 1 : StartRow;
        CellTextReader cells(*sheet);
        // The layout scan read these very cells a moment ago, unless the block or the workbook
        // changed since.
        const bool scanned =
            scanned_.holds(data_block(*sheet, first_data_row, EndRow, StartCol, EndCol));
        const std::int64_t total = EndRow >= first_data_row ? EndRow - first_data_row + 1 : 0;
        host_.Progress(ConversionStep::transfer, 0, total);
        for (long long r = first_data_row; r <= EndRow; ++r) {
            dbf_app.Edit();
            dbf_app.Append();
            // Column k goes into field k: the table creator may cut or repeat names, so looking
            // the field up by name could miss it or hit another column's field.
            int field_number = 1;
            for (long long c = StartCol; c <= EndCol; ++c, ++field_number) {
                dbf_app.PutFieldString(field_number,
                                       scanned ? scanned_.text(r, c) : cells.ansi(r, c));
            }
            dbf_app.Post();
            const std::int64_t done = r - first_data_row + 1;
            if (done % kProgressStep == 0) host_.Progress(ConversionStep::transfer, done, total);
        }
        dbf_app.FlushTable();
        if (exclusive_transfer_ && !private_table_) {
            // Filled: shared again, as the form's datasets are.
            dbf_app.Close();
            dbf_app.SetExclusive(false);
            dbf_app.SetScratch(false);
            dbf_app.Open();
        }
        scanned_.clear();
        host_.Progress(ConversionStep::transfer, total, total);
        return true;
    } catch (const std::exception& e) {
        host_.ShowMessage(converter_text::kTransferFailed, MessageKind::error, e.what());
    } catch (...) {
        host_.ShowMessage(converter_text::kTransferFailed, MessageKind::error, {});
    }
    scanned_.clear();
    return false;
}

bool SheetConverter::SaveTable(const std::string& file_name) {
    try {
        dbf_app.CopyTableTo(file_name, std::string());
        host_.ShowMessage(converter_text::kSaveDone, MessageKind::information, {});
        return true;
    } catch (const std::exception& e) {
        host_.ShowMessage(converter_text::kSaveFailed, MessageKind::error, e.what());
    } catch (...) {
        host_.ShowMessage(converter_text::kSaveFailed, MessageKind::error, {});
    }
    return false;
}

void SheetConverter::RemoveWorkingFiles() {
    try {
        dbf_app.Close();
        tbl_dbf.Close();
    } catch (...) {
        // Closing rewrites a header; a failure there leaves nothing to report on the way out.
    }
    const std::string app_dir = host_.AppDir();
    delete_file(app_dir + std::string(kWorkingTableName));
    delete_file(app_dir + std::string(kWorkingCopyName));
}

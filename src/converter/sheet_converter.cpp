#include "converter/sheet_converter.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "converter/block_walk.h"
#include "dbf/dbf_format.h"
#include "dbf/field_names.h"
#include "platform/code_page.h"
#include "platform/file_access.h"
#include "platform/regional_settings.h"
#include "platform/variant_text.h"
#include "workbook/cell_value.h"
#include "workbook/range.h"
#include "workbook/result_codes.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace {

// The width every character field starts from, and what a longer text adds to its length.
constexpr std::size_t kMinimumCharacterWidth = 20;
constexpr std::size_t kWidthMargin = 2;
// Every numeric field is N 30.2.
constexpr std::size_t kNumericWidth = 30;
// The widest character field a record holds: 65,535 bytes with the deletion flag.
constexpr std::size_t kMaxCharacterWidth = 65534;
// The longest record and header a table holds, and the size of one field descriptor.
constexpr long long kMaxRecordBytes = 65535;
constexpr long long kMaxHeaderBytes = 65535;
constexpr long long kDescriptorBytes = 32;
// Header texts give at most this many UTF-16 characters of a field name.
constexpr std::size_t kNameCharacters = 10;
// Progress of the transfer is told every this many rows.
constexpr std::int64_t kProgressStep = 1024;

bool inside_sheet(long long row, long long col) {
    return row >= 1 && row <= MaxRow + 1LL && col >= 1 && col <= MaxCol + 1LL;
}

// The value of Cells.Item(row, col) as text. RangeIndexError outside the sheet.
std::u16string wide_cell_text(IXLSWorksheet& sheet, long long row, long long col) {
    if (!inside_sheet(row, col)) throw RangeIndexError();
    std::u16string text;
    append_variant_text(text,
                        cell_value(sheet, static_cast<int>(row - 1), static_cast<int>(col - 1)));
    return text;
}

// A block of data rows must lie within the sheet: reading its first cell outside it fails the
// way one-cell range addressing does. A block without rows or columns reads no cell.
void check_inside_sheet(const CellBlock& block) {
    if (block.rows() == 0 || block.cols() == 0) return;
    if (!inside_sheet(block.first_row, block.first_col) ||
        !inside_sheet(block.last_row, block.last_col))
        throw RangeIndexError();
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

// Writes the sheet's used range as the CSV working file, no larger than the free space of its
// folder: a sheet with cells in A1 and XFD1048576 would ask for 16 GB of separators. 1, or -1
// when the text cannot be written or would not fit (the file then keeps what it held).
int write_csv_working_file(IXLSWorksheet& sheet, const std::string& path) {
    const std::optional<OutputRoom> room = room_in_folder(folder_of(path), std::nullopt);
    const std::uint64_t limit = room ? room->bytes : std::numeric_limits<std::uint64_t>::max();
    if (least_text_bytes(sheet.UsedRange()->Rect(), ffCSV) > limit) return workbook_codes::kFailed;
    std::string error;
    std::unique_ptr<AtomicFileWriter> writer = AtomicFileWriter::create(path, error, limit);
    if (!writer) return workbook_codes::kFailed;
    const int result = sheet.SaveAs(writer->stream(), ffCSV);
    return writer->commit(error) ? result : workbook_codes::kFailed;
}

// The size of the table the layout gives, once filled with `rows` records.
std::uint64_t table_file_size(const std::vector<ColumnLayout>& layouts, std::int64_t rows) {
    std::uint64_t record = 1;  // the deletion flag
    for (const ColumnLayout& layout : layouts)
        record += layout.numeric ? kNumericWidth : layout.width;
    return dbf_file_size(layouts.size(), record,
                         static_cast<std::uint64_t>(std::max<std::int64_t>(rows, 0)));
}

}  // namespace

std::string CellText(IXLSWorksheet& sheet, long long row, long long col) {
    if (!inside_sheet(row, col)) throw RangeIndexError();
    TXLSCellRef* cell =
        sheet.CellStore().FindCell(static_cast<int>(row - 1), static_cast<int>(col - 1));
    if (!cell) return {};
    CellTexts texts(sheet, nullptr);
    return texts.ansi(*cell);
}

SheetConverter::~SheetConverter() = default;

bool SheetConverter::KeptFormulas::holds(const IXLSWorksheet& of, int at_generation,
                                         const CellBlock& of_block) const {
    return values && sheet == &of && generation == at_generation &&
           block.first_row == of_block.first_row && block.last_row == of_block.last_row &&
           block.first_col == of_block.first_col && block.last_col == of_block.last_col;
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

void SheetConverter::set_working_table_file(const std::filesystem::path& path) {
    std::string folder = path.parent_path().string();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    working_table_ = {std::move(folder), path.filename().string()};
}

std::string SheetConverter::working_table_folder() const {
    return working_table_ ? working_table_->first : host_.AppDir();
}

std::string SheetConverter::working_table_name() const {
    return working_table_ ? working_table_->second : std::string(kWorkingTableName);
}

void SheetConverter::prepare_working_table() {
    delete_file(working_table_folder() + working_table_name());
    dbf_app.Close();
    tbl_dbf.Close();
    tbl_dbf.SetDatabaseName(working_table_folder());
    tbl_dbf.SetTableName(working_table_name());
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
    formulas_ = {};
    delete_file(working_table_folder() + working_table_name());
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
    const CellBlock block{first_data_row, EndRow, StartCol, EndCol};
    check_inside_sheet(block);
    // Formula cells are evaluated once, before the scan: the transfer writes the values the
    // scan measured.
    formulas_ = {sheet, sheet->Workbook().RecalcGeneration(), block,
                 std::make_unique<BlockFormulas>(*sheet, block)};
    const std::vector<ColumnLayout> layouts =
        scan_block_layout(*sheet, block, *formulas_.values, kMinimumCharacterWidth, kWidthMargin,
                          [this](std::int64_t done, std::int64_t total) {
                              host_.Progress(ConversionStep::layout, done, total);
                          });
    if (!fits_character_fields(layouts, StartCol, host_)) {
        formulas_ = {};
        return false;
    }
    // Known exactly before a record is written: a few kilobytes of workbook can ask for a table
    // of many gigabytes (one long text down a million rows).
    const std::string folder = working_table_folder();  // "" or ending in "/"
    if (const auto why = too_large(
            "the table", table_file_size(layouts, block.rows()),
            room_in_folder(folder.empty() ? "." : std::filesystem::path(folder).parent_path(),
                           table_size_cap_))) {
        host_.ShowMessage(converter_text::kTableTooLarge, MessageKind::error, *why);
        formulas_ = {};
        return false;
    }
    if (const auto csv = csv_file()) csv_result_ = write_csv_working_file(*sheet, *csv);
    for (const ColumnLayout& layout : layouts) {
        if (layout.numeric) {
            FFieldTypes.emplace_back("N;");
            FFieldSizes.push_back(std::to_string(kNumericWidth) + ";2");
        } else {
            FFieldTypes.emplace_back("C;");
            FFieldSizes.push_back(std::to_string(layout.width) + ";0");
        }
    }
    FieldNames names(regional_settings().ansi_code_page);
    for (long long c = StartCol; c <= EndCol; ++c) {
        std::string name;
        if (header) {
            const std::u16string text = wide_cell_text(*sheet, StartRow, c);
            name = CodePage::from_utf16(std::u16string_view(text).substr(0, kNameCharacters),
                                        regional_settings().ansi_code_page);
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
        dbf_app.SetDatabaseName(working_table_folder());
        dbf_app.SetTableName(working_table_name());
        const bool alone = private_table_ || exclusive_transfer_;
        dbf_app.SetExclusive(alone);
        dbf_app.SetScratch(alone);
        dbf_app.Open();
        const long long first_data_row = host_.HeaderChecked() ? StartRow + 1 : StartRow;
        const CellBlock block{first_data_row, EndRow, StartCol, EndCol};
        check_inside_sheet(block);
        // The layout scan evaluated these very formulas a moment ago, unless the block or the
        // workbook changed since.
        if (!formulas_.holds(*sheet, sheet->Workbook().RecalcGeneration(), block)) {
            formulas_ = {sheet, sheet->Workbook().RecalcGeneration(), block,
                         std::make_unique<BlockFormulas>(*sheet, block)};
        }
        const std::int64_t total = block.rows();
        host_.Progress(ConversionStep::transfer, 0, total);
        for_each_block_row(*sheet, block, *formulas_.values,
                           [&](long long r, std::span<const std::string_view> texts) {
                               dbf_app.Edit();
                               dbf_app.Append();
                               // Column k goes into field k: the table creator may cut or repeat
                               // names, so looking the field up by name could miss it or hit
                               // another column's field.
                               for (std::size_t k = 0; k < texts.size(); ++k)
                                   dbf_app.PutFieldString(static_cast<int>(k + 1), texts[k]);
                               dbf_app.Post();
                               const std::int64_t done = r - first_data_row + 1;
                               if (done % kProgressStep == 0)
                                   host_.Progress(ConversionStep::transfer, done, total);
                           });
        dbf_app.FlushTable();
        if (exclusive_transfer_ && !private_table_) {
            // Filled: shared again, as the form's datasets are.
            dbf_app.Close();
            dbf_app.SetExclusive(false);
            dbf_app.SetScratch(false);
            dbf_app.Open();
        }
        formulas_ = {};
        host_.Progress(ConversionStep::transfer, total, total);
        return true;
    } catch (const std::exception& e) {
        host_.ShowMessage(converter_text::kTransferFailed, MessageKind::error, e.what());
    } catch (...) {
        host_.ShowMessage(converter_text::kTransferFailed, MessageKind::error, {});
    }
    formulas_ = {};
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
    delete_file(working_table_folder() + working_table_name());
    delete_file(host_.AppDir() + std::string(kWorkingCopyName));
}

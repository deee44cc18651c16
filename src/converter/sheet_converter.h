// SheetConverter: the conversion road of the interactive converter without its window. It infers
// a table layout from a block of one sheet (BuildTableLayout), creates the FoxPro 2 working table
// in the program folder, appends one record per selected row (TransferRecords) and copies the
// table elsewhere on request. It owns what the main window keeps beside its widgets: the three
// field lists, the table creator newdbf and the datasets tbl_dbf and dbf_app.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "converter/block_walk.h"
#include "converter/conversion_host.h"
#include "dbf/create_quarry_dataset.h"
#include "dbf/quarry_dataset.h"
#include "platform/disk_space.h"

class IXLSWorkBook;
class IXLSWorksheet;

// The road's fixed texts.
namespace converter_text {
inline constexpr std::u16string_view kOpenFailed = u"文件格式错误，不能打开文件..";
inline constexpr std::u16string_view kBadRowOrColumn = u"行数或列数填写错误...";
inline constexpr std::u16string_view kCreateFailed = u"创建dbf文件错误,请检查是否字段名错误...";
inline constexpr std::u16string_view kTransferFailed = u"dbf文件导入数据失败...";
inline constexpr std::u16string_view kSaveFailed = u"保存失败，请关闭同名文件...";
inline constexpr std::u16string_view kSaveDone = u"保存完成...";
// The sheet on display matches no sheet of the workbook; the sheet's name follows.
inline constexpr std::u16string_view kNoSuchSheet = u"找不到工作表: ";
// A column holds a text too long for a character field; follows the column and the text's
// length in bytes.
inline constexpr std::u16string_view kColumnTooWide =
    u" 字节，超出 dbf 字符字段的长度上限，没有生成 dbf 文件...";
// The table would not fit the free space of its disk (or the size it may take); the detail
// names both figures.
inline constexpr std::u16string_view kTableTooLarge =
    u"dbf 文件超出磁盘的可用空间或允许的大小，没有生成 dbf 文件...";
}  // namespace converter_text

// The working files, in AppDir.
inline constexpr std::string_view kWorkingCopyName = "~tmpxlsa1d5i9c1.xls";
inline constexpr std::string_view kWorkingTableName = "~tmpxlsa1d5i9c1.dbf";
inline constexpr std::string_view kWorkingCsvName = "~tmpxlsa1d5i9c1.csv";

// The text of the value of the one-cell range Cells.Item(row, col) (1-based) in the ANSI code
// page: numbers in general form, date-times as the regional date (and time), Booleans
// "True"/"False", strings converted (characters the code page lacks become "?"), the empty text
// for no cell, blank cells, errors and formulas without a result. RangeIndexError ("Invalid
// row/column index") for a position outside the sheet.
std::string CellText(IXLSWorksheet& sheet, long long row, long long col);

class SheetConverter {
public:
    // Both must outlive the converter (or, for the workbook, its replacement by set_workbook).
    SheetConverter(IXLSWorkBook& workbook, ConversionHost& host);
    ~SheetConverter();
    SheetConverter(const SheetConverter&) = delete;
    SheetConverter& operator=(const SheetConverter&) = delete;

    // How the steps after the preparation ended.
    enum class Outcome {
        stopped,      // nothing converted: no such sheet, or a column too wide (shown)
        failed,       // the table could not be created or filled (shown)
        transferred,  // every record is in the table, which may now be saved
    };

    // Converts from another workbook from now on (a window opened another file).
    void set_workbook(IXLSWorkBook& workbook) { workbook_ = &workbook; }

    // One conversion: prepare_working_table, then convert_block. True when the transfer
    // completed. RangeIndexError from the layout scan passes through.
    bool Convert(long long StartRow, long long EndRow, long long StartCol, long long EndCol);
    // The first step of a conversion: deletes the old working table, closes both datasets and
    // points tbl_dbf at the working table. The engine's exceptions from closing pass through.
    void prepare_working_table();
    // The steps after it: BuildTableLayout, then TransferRecords, on the sheet on display.
    // RangeIndexError from the layout scan passes through.
    Outcome convert_block(long long StartRow, long long EndRow, long long StartCol,
                          long long EndCol);

    // Scans the block of the sheet on display (SheetName is not used: the host's caption is read
    // again), fills the field lists and CreateFields and creates the working table through
    // newdbf; a creation failure is shown as kCreateFailed. Field names are cut to 10 bytes and
    // made unique. Writes the sheet's used range as the CSV working file, when there is one,
    // once the layout holds. False, after showing kNoSuchSheet, when the caption names no
    // sheet; false, after naming the column and writing nothing, when a column's text is too
    // long for a character field; false, showing kTableTooLarge with both sizes and writing
    // nothing, when the filled table would take more than the free space of its folder (or the
    // cap); false, showing kCreateFailed before any cell is read, when the block has more
    // columns than a table can hold fields. RangeIndexError passes through.
    bool BuildTableLayout(const std::u16string& SheetName, long long StartRow, long long EndRow,
                          long long StartCol, long long EndCol);
    // Opens dbf_app on the working table and appends one record per data row of the block
    // (Edit, Append, the cell text of column k into field k, Post), then FlushTable. True when
    // all of it succeeded; any failure is shown as kTransferFailed (records posted so far stay).
    bool TransferRecords(const std::u16string& SheetName, long long StartRow, long long EndRow,
                         long long StartCol, long long EndCol);

    // Copies the table dbf_app holds to the file (".DBF" added when it has no extension; an
    // existing file is replaced) and shows kSaveDone; any failure is shown as kSaveFailed.
    bool SaveTable(const std::string& file_name);

    // Closes both datasets and deletes the working table and the working copy from AppDir,
    // ignoring failures; the CSV working file stays.
    void RemoveWorkingFiles();

    // Where BuildTableLayout writes the sheet's used range as CSV: AppDir + kWorkingCsvName
    // unless set otherwise here; nothing writes no CSV.
    void set_csv_working_file(std::optional<std::string> path) {
        csv_file_ = std::move(path);
        csv_file_chosen_ = true;
    }
    // The result of the last CSV write (1 success, -1 failure); 0 when none was made.
    int csv_result() const { return csv_result_; }

    // For an AppDir that no other program uses (xls2dbf's private temporary folder): tbl_dbf lets
    // go of the new working table and dbf_app opens it exclusively, so that the engine keeps its
    // writes in memory until FlushTable instead of locking, re-reading the header and writing
    // twice for every record, and FlushTable does not wait for the disk: the folder goes when
    // the conversion ends. The table's bytes are the same. Off by default: the window's tables
    // stay shared like the form's.
    void set_private_working_table(bool on) { private_table_ = on; }
    // For the window's working table: tbl_dbf lets go of it and dbf_app holds it alone while the
    // records go in, with the same savings, then opens it again shared, as the form's datasets
    // are. No other program can open the table while it is being filled. Off by default.
    void set_exclusive_transfer(bool on) { exclusive_transfer_ = on; }

    // For a caller that keeps nothing but the table: the working table is this file (a name with
    // an extension, in a folder that exists) instead of AppDir + kWorkingTableName, so that the
    // records go straight where the caller wants the table and no copy is made. An existing file
    // of that name is deleted at the start of each conversion.
    void set_working_table_file(const std::filesystem::path& path);

    // A limit on the size of the filled table besides the free space of its folder, which
    // always bounds it; nothing: the free space alone.
    void set_table_size_cap(std::optional<OutputRoom> cap) { table_size_cap_ = std::move(cap); }

    // The field names, type entries ("C;", "N;") and size entries ("27;0", "30;2") of the last
    // layout, one per selected column.
    std::vector<std::string> FFieldNames;
    std::vector<std::string> FFieldTypes;
    std::vector<std::string> FFieldSizes;
    // tbl_dbf names the table newdbf creates (and is opened by it); dbf_app receives the records.
    TQuarryDataSet tbl_dbf;
    TQuarryDataSet dbf_app;
    TCreateQuarryDataSet newdbf;

private:
    // The sheet the caption names, or nullptr after showing kNoSuchSheet.
    IXLSWorksheet* sheet_on_display();
    // Has newdbf create the working table from CreateFields; a failure is shown as
    // kCreateFailed.
    void create_working_table();
    std::optional<std::string> csv_file() const;
    std::string working_table_folder() const;  // with its trailing "/"
    std::string working_table_name() const;

    IXLSWorkBook* workbook_;
    ConversionHost& host_;
    // The formula values of the block the layout scan read, for the transfer right after it.
    struct KeptFormulas {
        const IXLSWorksheet* sheet = nullptr;
        int generation = 0;  // the workbook's RecalcGeneration, which moves on with every write
        CellBlock block;
        std::unique_ptr<BlockFormulas> values;
        bool holds(const IXLSWorksheet& of, int at_generation, const CellBlock& of_block) const;
    };
    KeptFormulas formulas_;
    std::optional<std::string> csv_file_;
    bool csv_file_chosen_ = false;
    std::optional<std::pair<std::string, std::string>> working_table_;  // folder, name
    bool private_table_ = false;
    bool exclusive_transfer_ = false;
    int csv_result_ = 0;
    std::optional<OutputRoom> table_size_cap_;
};

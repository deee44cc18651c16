// TExcelLib (unit UExcelLib): the batch converter's wrapper around one Excel automation server
// instance: it starts the instance, opens a workbook, activates a sheet and reads single cells.
// Starting, opening and activating are guarded: their errors come out as std::runtime_error
// whose message is the wrapper's Chinese prefix, a line break (CR LF) and the server's message
// (an ExcelError of the server stays one, with its open_failure).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "batch/excel_application.h"
#include "platform/variant.h"

// The prefixes of the guarded operations' errors.
namespace excel_lib_text {
inline constexpr std::string_view kCreateFailed = "创建Excel进程时发生异常.";
inline constexpr std::string_view kOpenFailed = "打开Excel文件时发生异常.";
inline constexpr std::string_view kActivateFailed = "激活WorkSheet时发生异常.";
}  // namespace excel_lib_text

// The reason of an OpenFile failure in the user's words, naming the file (its name or path);
// empty for ExcelOpenFailure::none.
std::u16string excel_open_reason(ExcelOpenFailure failure, std::u16string_view file_name);

class TExcelLib {
public:
    // Starts the instance, then makes it invisible and silences its alerts.
    TExcelLib();
    // Quits the instance.
    ~TExcelLib();
    TExcelLib(const TExcelLib&) = delete;
    TExcelLib& operator=(const TExcelLib&) = delete;

    // WorkBooks.Open(FileName) with the workbook's password (empty: none); the active workbook
    // becomes FWorkBook and its active sheet FWorkSheet. ExcelPasswordError passes unwrapped, so
    // that the caller can ask for the password and open again.
    void OpenFile(const std::string& FileName, const std::u16string& Password = {});
    // Activates sheet number Index (1-based) of FWorkBook, which becomes FWorkSheet.
    void ActivateSheet(int Index);
    // The value of Cells(Row, Col) of FWorkSheet; not guarded.
    Variant CellValue(int Row, int Col) const { return sheet().Cells(Row, Col); }

    ExcelApplication& ExcelApp() { return *FExcelApp; }
    // The workbook and sheet of the last OpenFile and ActivateSheet; ExcelError before OpenFile.
    ExcelWorkbook& WorkBook();
    ExcelWorksheet& WorkSheet() { return sheet(); }

private:
    ExcelWorksheet& sheet();
    const ExcelWorksheet& sheet() const;

    std::optional<ExcelApplication> FExcelApp;  // set once the instance has started
    std::optional<ExcelWorkbook> FWorkBook;
    std::optional<ExcelWorksheet> FWorkSheet;
};

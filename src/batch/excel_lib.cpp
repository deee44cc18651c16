/*
 * Wraps one ExcelApplication for the batch converter and tracks the workbook and sheet last opened
 * or activated. Starting, opening and activating run through guarded, which prefixes the error
 * message but lets password errors through unchanged so the caller can ask again.
 * excel_open_reason turns an open failure kind into a user message naming the file.
 */
#include "batch/excel_lib.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace {

// Runs the operation; any error it raises comes out as a plain error of the prefix, CR LF and the
// error's own message.
template <typename Operation>
void guarded(std::string_view prefix, Operation&& operation) {
    try {
        std::forward<Operation>(operation)();
    } catch (const ExcelPasswordError&) {
        // Caught first because ExcelPasswordError is also an ExcelError; the next handler would
        // wrap it and lose its type.
        throw;
    } catch (const ExcelError& e) {
        // The open_failure is carried over so excel_open_reason can still tell why the open
        // failed.
        throw ExcelError(std::string(prefix) + "\r\n" + e.what(), e.open_failure());
    } catch (const std::exception& e) {
        // Any other std::exception, std::bad_alloc included, becomes a plain std::runtime_error.
        throw std::runtime_error(std::string(prefix) + "\r\n" + e.what());
    }
}

}  // namespace

TExcelLib::TExcelLib() {
    guarded(excel_lib_text::kCreateFailed, [this] { FExcelApp.emplace(); });
    // These calls sit outside the guard, so their errors pass unwrapped.
    FExcelApp->SetVisible(false);
    FExcelApp->SetDisplayAlerts(false);
}

TExcelLib::~TExcelLib() {
    // Runs only when the constructor finished, so FExcelApp is set here.
    FExcelApp->Quit();
}

void TExcelLib::OpenFile(const std::string& FileName, const std::u16string& Password) {
    guarded(excel_lib_text::kOpenFailed, [&] {
        FExcelApp->WorkBooks().Open(FileName, Password);
        // Assigned only after Open succeeds, so an Open that throws leaves both members as they
        // were.
        FWorkBook = FExcelApp->ActiveWorkBook();
        FWorkSheet = FWorkBook->ActiveSheet();
    });
}

void TExcelLib::ActivateSheet(int Index) {
    guarded(excel_lib_text::kActivateFailed, [&] {
        ExcelWorksheet sheet = WorkBook().WorkSheets()(Index);
        sheet.Activate();
        // Read back from the workbook after Activate instead of keeping sheet, so FWorkSheet is
        // whatever the model now reports as active.
        FWorkSheet = WorkBook().ActiveSheet();
    });
}

ExcelWorkbook& TExcelLib::WorkBook() {
    if (!FWorkBook) throw ExcelError("no workbook has been opened");
    return *FWorkBook;
}

ExcelWorksheet& TExcelLib::sheet() {
    if (!FWorkSheet) throw ExcelError("no workbook has been opened");
    return *FWorkSheet;
}

const ExcelWorksheet& TExcelLib::sheet() const {
    if (!FWorkSheet) throw ExcelError("no workbook has been opened");
    return *FWorkSheet;
}

std::u16string excel_open_reason(ExcelOpenFailure failure, std::u16string_view file_name) {
    std::u16string text;
    switch (failure) {
        case ExcelOpenFailure::no_such_file:
            text = u"找不到文件“%1”，请检查文件名和所在的文件夹";
            break;
        case ExcelOpenFailure::not_a_file:
            text = u"“%1”不是文件，请选择一个工作簿文件";
            break;
        case ExcelOpenFailure::not_readable:
            text = u"没有读取“%1”的权限，请检查文件的权限";
            break;
        case ExcelOpenFailure::not_a_workbook:
            text = u"“%1”不是 Excel 工作簿（.xls 或 .xlsx），请选择一个工作簿文件";
            break;
        case ExcelOpenFailure::unsupported_encryption:
            text = u"“%1”使用了本程序不支持的加密方式，请在 Excel 中去掉密码另存后再导入";
            break;
        case ExcelOpenFailure::damaged:
            text = u"“%1”已损坏，或含有本程序读不懂的内容，不能读取";
            break;
        case ExcelOpenFailure::none:
            return {};
    }
    // Each text holds one %1, which is replaced by the file name; none returned earlier.
    text.replace(text.find(u"%1"), 2, file_name);
    return text;
}

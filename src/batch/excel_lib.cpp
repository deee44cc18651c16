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
        throw;
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(prefix) + "\r\n" + e.what());
    }
}

}  // namespace

TExcelLib::TExcelLib() {
    guarded(excel_lib_text::kCreateFailed, [this] { FExcelApp.emplace(); });
    FExcelApp->SetVisible(false);
    FExcelApp->SetDisplayAlerts(false);
}

TExcelLib::~TExcelLib() {
    FExcelApp->Quit();
}

void TExcelLib::OpenFile(const std::string& FileName, const std::u16string& Password) {
    guarded(excel_lib_text::kOpenFailed, [&] {
        FExcelApp->WorkBooks().Open(FileName, Password);
        FWorkBook = FExcelApp->ActiveWorkBook();
        FWorkSheet = FWorkBook->ActiveSheet();
    });
}

void TExcelLib::ActivateSheet(int Index) {
    guarded(excel_lib_text::kActivateFailed, [&] {
        ExcelWorksheet sheet = WorkBook().WorkSheets()(Index);
        sheet.Activate();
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

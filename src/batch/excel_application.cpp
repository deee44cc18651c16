/*
 * Implements the in-process Excel automation handles on top of the workbook model. An
 * ExcelApplication owns a shared ApplicationState that holds its flags and the opened
 * WorkbookState objects. ExcelWorkbooks::Open checks the file, reads it with TXLSWorkbook and
 * appends its state, so the workbook opened last is the active one. Workbook, sheet-list and sheet
 * handles share one WorkbookState and look the sheet up again by its 1-based number on every call,
 * so no sheet pointer outlives a call. Quit marks the application and drops every model, after
 * which calls fail through check_running or open_book.
 */
#include "batch/excel_application.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "biff/file_encryption.h"
#include "biff/result_codes.h"
#include "platform/code_page.h"
#include "workbook/cell_value.h"
#include "workbook/range.h"
#include "workbook/result_codes.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "workbook/workbook_types.h"
#include "workbook/worksheet.h"

namespace {

// The size of a BIFF8 sheet.
constexpr int kBiffRows = 65536;
constexpr int kBiffColumns = 256;

}  // namespace

namespace excel_detail {

// Shared by every handle of one workbook. The handles keep this state alive after Quit while book
// becomes null, so every access goes through open_book to turn that into an ExcelError.
struct WorkbookState {
    std::unique_ptr<TXLSWorkbook> book;  // let go when the application quits
    std::string file_name;

    TXLSWorkbook& open_book() const {
        if (!book) throw ExcelError("the workbook " + file_name + " was closed when Excel quit");
        return *book;
    }
    // Looks the sheet up anew by its 1-based number on each call; a number the model does not know
    // gives null, which is reported as an ExcelError.
    IXLSWorksheet& sheet(int index) const {
        IXLSWorksheet* sheet = open_book().Worksheets().Item(index);
        if (!sheet)
            throw ExcelError("the workbook " + file_name + " has no sheet number " +
                             std::to_string(index));
        return *sheet;
    }
};

// Shared by the application and every ExcelWorkbooks handle it gives out; only Quit sets quit, and
// nothing clears it.
struct ApplicationState {
    bool quit = false;
    bool visible = false;
    bool display_alerts = true;
    std::vector<std::shared_ptr<WorkbookState>> books;  // the last one is active

    void check_running() const {
        if (quit) throw ExcelError("the Excel application has quit");
    }
};

}  // namespace excel_detail

using excel_detail::ApplicationState;
using excel_detail::WorkbookState;

std::u16string ExcelWorksheet::Name() const {
    return book_->sheet(index_).Name();
}

int ExcelWorksheet::Index() const {
    return book_->sheet(index_).Index();
}

void ExcelWorksheet::Activate() {
    book_->sheet(index_).Activate();
}

Variant ExcelWorksheet::Cells(int row, int col) const {
    IXLSWorksheet& sheet = book_->sheet(index_);
    // The bounds are MaxRow + 1 and MaxCol + 1 whatever the file format, matching the limits the
    // message names. sheet() runs first, so a closed workbook or a missing sheet is reported
    // before a bad position.
    if (row < 1 || row > MaxRow + 1 || col < 1 || col > MaxCol + 1)
        throw ExcelError("Cells(" + std::to_string(row) + ", " + std::to_string(col) +
                         ") lies outside the sheet (rows 1 to 1048576, columns 1 to 16384)");
    // The model is 0-based: Cells(1, 1) reads model cell (0, 0).
    Variant value = cell_value(sheet, row - 1, col - 1);
    const Variant::Kind kind = value.kind();
    // Null and error values both come back as an empty Variant, so the caller cannot tell them
    // apart.
    if (kind == Variant::Kind::Null || kind == Variant::Kind::Error) return Variant();
    return value;
}

ExcelRange ExcelWorksheet::UsedRange() const {
    // The model's rectangle is 0-based and inclusive. For example, rows 2..9 and columns 0..3 give
    // Row 3, Column 1, a count of 8 rows and a count of 4 columns.
    const CellRect used = book_->sheet(index_).UsedRange()->Rect();
    return ExcelRange(used.first_row + 1, used.first_col + 1, used.last_row - used.first_row + 1,
                      used.last_col - used.first_col + 1);
}

ExcelRangeLines ExcelWorksheet::Rows() const {
    // Every format other than .xlsx, BIFF5 included, gets the BIFF8 sheet size.
    return {ExcelWorkbook(book_).FileFormat() == ffXLSX ? MaxRow + 1 : kBiffRows};
}

ExcelRangeLines ExcelWorksheet::Columns() const {
    return {ExcelWorkbook(book_).FileFormat() == ffXLSX ? MaxCol + 1 : kBiffColumns};
}

int ExcelWorksheets::Count() const {
    return book_->open_book().Worksheets().Count();
}

ExcelWorksheet ExcelWorksheets::Item(int index) const {
    // Called only to validate the number and the workbook's state, so a bad index fails here
    // instead of on the handle's first use.
    book_->sheet(index);
    return ExcelWorksheet(book_, index);
}

ExcelWorksheet ExcelWorkbook::ActiveSheet() const {
    IXLSWorksheet* active = book_->open_book().Worksheets().ActiveSheet();
    if (!active) throw ExcelError("the workbook " + book_->file_name + " has no sheets");
    // The handle keeps the sheet's own Index, the same 1-based number that Item takes.
    return ExcelWorksheet(book_, active->Index());
}

const std::string& ExcelWorkbook::FullName() const {
    return book_->file_name;
}

int ExcelWorkbook::FileFormat() const {
    // The .xlsx reader leaves the model's format unset; only the BIFF reader names its version.
    const int format = book_->open_book().SourceFormat();
    // Any other code, including an unset one, is therefore reported as ffXLSX.
    return format == ffBIFF5 || format == ffBIFF8 ? format : ffXLSX;
}

ExcelWorkbook ExcelWorkbooks::Open(const std::string& file_name, const std::u16string& password) {
    // Fails at once after Quit, before the file is touched.
    app_->check_running();
    const auto refuse = [&](const std::string& why, ExcelOpenFailure failure) {
        return ExcelError("cannot open workbook " + file_name + ": " + why, failure);
    };
    std::error_code ec;
    // With an error_code nothing throws, so a path whose status cannot be read counts as missing.
    if (!std::filesystem::is_regular_file(file_name, ec)) {
        if (std::filesystem::exists(file_name, ec))
            throw refuse("it is no file", ExcelOpenFailure::not_a_file);
        throw refuse("no such file", ExcelOpenFailure::no_such_file);
    }
    // Checks read permission; errno supplies the reason text for the message.
    if (::access(file_name.c_str(), R_OK) != 0)
        throw refuse(std::error_code(errno, std::generic_category()).message(),
                     ExcelOpenFailure::not_readable);
    auto state = std::make_shared<WorkbookState>();
    state->book = std::make_unique<TXLSWorkbook>();
    state->file_name = file_name;
    const int code = state->book->Open(CodePage::utf8_to_utf16(file_name), password);
    const bool asks_password = code == biff_codes::kPasswordRequired ||
                               code == biff_codes::kWrongPassword ||
                               code == biff_codes::kPasswordTooLong;
    // The encryption check runs before the password check, so a file in an encryption form that
    // cannot be read is refused as unsupported even when the reader asked for a password.
    if (code != workbook_codes::kOk) {
        // A form the readers cannot decrypt may answer as a password they cannot verify; asking
        // for another would never end.
        const FileEncryption encryption = file_encryption(std::filesystem::path(file_name));
        if (code == biff_codes::kUnknownEncryption || encryption == FileEncryption::unknown ||
            encryption == FileEncryption::encrypted_package)
            throw refuse("it is encrypted in a form that cannot be read",
                         ExcelOpenFailure::unsupported_encryption);
    }
    // refused is false only when a password is required and none was given; a wrong or too long
    // password sets it.
    if (asks_password)
        throw ExcelPasswordError(
            "cannot open workbook " + file_name + ": " +
                (code == biff_codes::kPasswordRequired ? "it is protected by a password"
                                                       : "the password is wrong"),
            code != biff_codes::kPasswordRequired);
    // Three input kinds the readers recognise but do not read as workbooks count as
    // not_a_workbook; every other code counts as damaged.
    if (code != workbook_codes::kOk)
        throw refuse(
            "result " + std::to_string(code) + " (" + workbook_codes::result_text(code) + ")",
            code == workbook_codes::kUnknownInputFormat || code == workbook_codes::kHtmlInput ||
                    code == workbook_codes::kXmlSpreadsheetInput
                ? ExcelOpenFailure::not_a_workbook
                : ExcelOpenFailure::damaged);
    // Added only after a successful read, so a failed Open leaves the list and the active workbook
    // unchanged.
    app_->books.push_back(state);
    return ExcelWorkbook(state);
}

int ExcelWorkbooks::Count() const {
    app_->check_running();
    return static_cast<int>(app_->books.size());
}

ExcelApplication::ExcelApplication() : app_(std::make_shared<ApplicationState>()) {}

bool ExcelApplication::Visible() const {
    app_->check_running();
    return app_->visible;
}

void ExcelApplication::SetVisible(bool visible) {
    app_->check_running();
    app_->visible = visible;
}

bool ExcelApplication::DisplayAlerts() const {
    app_->check_running();
    return app_->display_alerts;
}

void ExcelApplication::SetDisplayAlerts(bool display) {
    app_->check_running();
    app_->display_alerts = display;
}

ExcelWorkbook ExcelApplication::ActiveWorkBook() const {
    app_->check_running();
    if (app_->books.empty()) throw ExcelError("no workbook is open");
    return ExcelWorkbook(app_->books.back());
}

void ExcelApplication::Quit() {
    // Quit is the only call that does not throw after quitting.
    if (app_->quit) return;
    app_->quit = true;
    // Resetting each model makes every handle still holding its WorkbookState fail in open_book;
    // clearing the list drops the application's own shares.
    for (const auto& book : app_->books)
        book->book.reset();
    app_->books.clear();
}

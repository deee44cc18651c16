// ExcelApplication: the batch converter's Excel automation server, in process. It answers the
// calls the converter makes (creation, Visible, DisplayAlerts, WorkBooks.Open, ActiveWorkBook,
// ActiveSheet, WorkSheets with Count and items, Name, Index, Activate, Cells, UsedRange with its
// Rows and Columns counts, Quit) by reading the workbook files with the workbook model through
// its registered readers. Every instance is independent of the others. The objects handed out
// are handles, as automation objects are: copies refer to the same object, and a call through a
// handle after its application quit raises ExcelError.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/variant.h"

// Why a workbook file did not open, so that a window can say it in the user's words; none for
// the failures of other calls.
enum class ExcelOpenFailure {
    none,
    no_such_file,
    not_a_file,
    not_readable,            // the file cannot be read (permissions)
    not_a_workbook,          // neither an .xls nor an .xlsx workbook
    unsupported_encryption,  // encrypted in a form no reader here opens, whatever the password
    damaged,                 // a workbook the reader fails on
};

// A failing call of the server; the message says which call and why.
class ExcelError : public std::runtime_error {
public:
    explicit ExcelError(const std::string& message,
                        ExcelOpenFailure failure = ExcelOpenFailure::none)
        : std::runtime_error(message), failure_(failure) {}
    ExcelOpenFailure open_failure() const { return failure_; }

private:
    ExcelOpenFailure failure_;
};

// The workbook is protected by a password and none was given, or the one given is wrong; the
// caller may ask the user and open it again.
class ExcelPasswordError : public ExcelError {
public:
    ExcelPasswordError(const std::string& message, bool refused)
        : ExcelError(message), refused_(refused) {}
    // A password was given and it is not the workbook's.
    bool refused() const { return refused_; }

private:
    bool refused_;
};

namespace excel_detail {
struct ApplicationState;
struct WorkbookState;
}  // namespace excel_detail

// The Count of a range's Rows or Columns.
struct ExcelRangeLines {
    int count = 0;
    int Count() const { return count; }
};

// A rectangle of a sheet, 1-based: its first row and column and its size.
class ExcelRange {
public:
    ExcelRange(int row, int column, int rows, int columns)
        : row_(row), column_(column), rows_(rows), columns_(columns) {}
    int Row() const { return row_; }
    int Column() const { return column_; }
    ExcelRangeLines Rows() const { return {rows_}; }
    ExcelRangeLines Columns() const { return {columns_}; }

private:
    int row_, column_, rows_, columns_;
};

class ExcelWorksheet {
public:
    ExcelWorksheet(std::shared_ptr<excel_detail::WorkbookState> book, int index)
        : book_(std::move(book)), index_(index) {}

    // The sheet's name as the workbook gives it.
    std::u16string Name() const;
    // Its 1-based position in the workbook; equal for the same sheet reached in two ways.
    int Index() const;
    // Makes it the workbook's ActiveSheet (in this instance only; nothing is saved).
    void Activate();
    // The value of the cell (1-based row, then column): Empty for no value (and for an error
    // value), otherwise a number, a date-time, a Boolean or a text. ExcelError outside rows
    // 1..1048576 or columns 1..16384.
    Variant Cells(int row, int col) const;
    // From the first to the last row and column holding cells; A1 for a sheet without cells.
    ExcelRange UsedRange() const;
    // The rows and columns a sheet of its workbook's format has: 65,536 and 256 in an .xls,
    // 1,048,576 and 16,384 in an .xlsx.
    ExcelRangeLines Rows() const;
    ExcelRangeLines Columns() const;

private:
    std::shared_ptr<excel_detail::WorkbookState> book_;
    int index_;
};

class ExcelWorksheets {
public:
    explicit ExcelWorksheets(std::shared_ptr<excel_detail::WorkbookState> book)
        : book_(std::move(book)) {}
    int Count() const;
    // The sheet at a 1-based number; ExcelError outside 1..Count.
    ExcelWorksheet Item(int index) const;
    ExcelWorksheet operator()(int index) const { return Item(index); }

private:
    std::shared_ptr<excel_detail::WorkbookState> book_;
};

class ExcelWorkbook {
public:
    explicit ExcelWorkbook(std::shared_ptr<excel_detail::WorkbookState> book)
        : book_(std::move(book)) {}
    // The sheet shown as active; ExcelError for a workbook without sheets.
    ExcelWorksheet ActiveSheet() const;
    ExcelWorksheets WorkSheets() const { return ExcelWorksheets(book_); }
    // The file the workbook was opened from.
    const std::string& FullName() const;
    // The format it was read in (the model's file format code: ffBIFF5, ffBIFF8, ffXLSX).
    int FileFormat() const;

private:
    std::shared_ptr<excel_detail::WorkbookState> book_;
};

class ExcelWorkbooks {
public:
    explicit ExcelWorkbooks(std::shared_ptr<excel_detail::ApplicationState> app)
        : app_(std::move(app)) {}
    // Opens the workbook file (.xls or .xlsx, named in UTF-8) with its password (empty: none)
    // and makes it the active workbook. ExcelPasswordError when it needs a password that was not
    // given or is wrong; ExcelError naming the file and the reason (also as its open_failure)
    // when it does not open.
    ExcelWorkbook Open(const std::string& file_name, const std::u16string& password = {});
    int Count() const;

private:
    std::shared_ptr<excel_detail::ApplicationState> app_;
};

class ExcelApplication {
public:
    // Starts a new, separate instance with no workbooks; invisible, with alerts on, as a freshly
    // started server is.
    ExcelApplication();

    bool Visible() const;
    void SetVisible(bool visible);
    bool DisplayAlerts() const;
    void SetDisplayAlerts(bool display);
    ExcelWorkbooks WorkBooks() const { return ExcelWorkbooks(app_); }
    // The workbook opened last; ExcelError when none is open.
    ExcelWorkbook ActiveWorkBook() const;
    // Ends the instance: its workbooks are closed and let go, and every later call through this
    // application or the handles it gave raises ExcelError. Quitting again does nothing.
    void Quit();

private:
    std::shared_ptr<excel_detail::ApplicationState> app_;
};

// TfrmExcel (unit UfrmExcel): the Excel parameters dialog, first of the new-task and run-task
// flows. It lists the sheets of the chosen workbook through its own automation server instance
// and asks for the sheet and the bounds of rows and columns, proposing the size of the sheet's
// used range as end row and end column; OK checks the boxes one after the other.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "batch/window/form_support.h"

class Prompts;
class QComboBox;
class QLineEdit;
class QPushButton;
class TExcelLib;

namespace excel_form_text {
inline constexpr char16_t kCaption[] = u"设置 Excel 参数";
inline constexpr char16_t kNoSheet[] = u"请选择一张工作表";
inline constexpr char16_t kStartRowNotInteger[] = u"起始行不是有效整数";
inline constexpr char16_t kStartRowTooLarge[] = u"起始行不能大于 %1";
inline constexpr char16_t kEndRowNotInteger[] = u"结束行不是有效整数";
inline constexpr char16_t kEndRowTooLarge[] = u"结束行不能大于 %1";
inline constexpr char16_t kStartColNotInteger[] = u"起始列不是有效整数";
inline constexpr char16_t kStartColTooLarge[] = u"起始列不能大于 %1";
inline constexpr char16_t kEndColNotInteger[] = u"结束列不是有效整数";
inline constexpr char16_t kEndColTooLarge[] = u"结束列不能大于 %1";
inline constexpr char16_t kEndRowBelowStart[] = u"结束行不能小于起始行";
inline constexpr char16_t kEndColBelowStart[] = u"结束列不能小于起始列";
// The password question, as sheetwell asks it; %1 is the workbook's file name.
inline constexpr char16_t kPasswordCaption[] = u"输入密码";
inline constexpr char16_t kPasswordPrompt[] = u"“%1”有密码保护，请输入打开密码：";
inline constexpr char16_t kPasswordAgain[] = u"密码不正确，请重新输入“%1”的打开密码：";
}  // namespace excel_form_text

class TfrmExcel : public QDialog {
    Q_OBJECT
public:
    // The limits of an .xls sheet, until a workbook tells its own.
    static constexpr int kMaxRow = 65536;
    static constexpr int kMaxCol = 256;

    // FormCreate: starts the dialog's own server instance (its error leaves the constructor).
    explicit TfrmExcel(Prompts& prompts, QWidget* parent = nullptr);
    // FormDestroy: the server quits.
    ~TfrmExcel() override;

    QComboBox* CBoxSheet = nullptr;
    QLineEdit* TBoxStartRow = nullptr;
    QLineEdit* TBoxEndRow = nullptr;
    QLineEdit* TBoxStartCol = nullptr;
    QLineEdit* TBoxEndCol = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

    // The workbook path, set before the dialog is shown.
    void SetFileName(const QString& Path) { FExcelFile = Path; }
    // FormShow (the sheets are listed; errors of the server leave here), then the dialog is run.
    // A protected workbook asks for its password first; cancelled, the dialog is not shown and
    // the result is QDialog::Rejected.
    int ShowModal(const ModalRunner& run = exec_modal);

    // The values of the boxes once they passed the checks: the sheet's name, the start row
    // (1..MaxRow, 1 when blank), the end row (0..MaxRow, 0 when blank: no end), the start column
    // (1..MaxCol) and the end column (0..MaxCol).
    QString SheetName() const;
    int StartRow() const;
    int EndRow() const;
    int StartCol() const;
    int EndCol() const;
    // The rows and columns of the workbook's sheets: 65536 and 256 for an .xls, 1048576 and 16384
    // for an .xlsx.
    int MaxRow() const { return max_row_; }
    int MaxCol() const { return max_col_; }
    // The password the workbook opened with (empty: none); kept in memory only.
    const QString& Password() const { return FPassword; }

    TExcelLib& excel() { return *excel_; }

public slots:
    void FormShow();
    void CBoxSheetChange();
    void BtnOKClick();
    void BtnCancelClick();

private:
    void build_form();
    // Lists the sheets; false when the user gave up the password question.
    bool FillSheets();
    // Opens FExcelFile, asking for its password while it needs one; false when the user cancels.
    bool open_workbook();
    void propose_ends(int rows, int cols);
    // Shows the warning and puts the focus on the box.
    void refuse(const QString& text, QWidget* focus);

    Prompts& prompts_;
    QString FExcelFile;
    QString FPassword;
    int max_row_ = kMaxRow;
    int max_col_ = kMaxCol;
    bool password_cancelled_ = false;
    std::unique_ptr<TExcelLib> excel_;
};

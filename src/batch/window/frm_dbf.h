// TfrmDbf (unit UfrmDbf): the field mapping dialog of the new-task flow. One grid row per Excel
// column from the start column to the end column, prefilled from the heading row of the sheet;
// the user picks the imported columns and each field's name, type, width and decimals. OK checks
// the imported rows and writes the whole grid into FieldMap.
#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>
#include <memory>

#include "batch/window/form_support.h"

class Prompts;
class QPushButton;
class TExcelLib;
class TsGrid;
class TsGridCombo;

namespace dbf_form_text {
inline constexpr char16_t kCaption[] = u"设置 Dbf 参数";
// The grid's headings, by which every handler finds its columns.
inline constexpr char16_t kExcelCol[] = u"Excel列";
inline constexpr char16_t kImport[] = u"导入";
inline constexpr char16_t kFieldName[] = u"字段名";
inline constexpr char16_t kType[] = u"类型";
inline constexpr char16_t kWidth[] = u"宽度";
inline constexpr char16_t kDecimals[] = u"小数位数";
inline constexpr char16_t kColNo[] = u"列号";
inline constexpr char16_t kNoFieldName[] = u"字段名不能为空";
inline constexpr char16_t kNoType[] = u"字段类型不能为空";
inline constexpr char16_t kNoWidth[] = u"必须填写字段宽度";
inline constexpr char16_t kWidthNotPositive[] = u"字段宽度必须大于零";
inline constexpr char16_t kDecimalsOverWidth[] = u"小数位数不能大于字段宽度";
// The mask of the width and decimals columns: at most three digits.
inline constexpr char16_t kShortIntegerMask[] = u"sysShortInteger";
inline constexpr char16_t kShortIntegerPicture[] = u"*3[#]";
}  // namespace dbf_form_text

class TfrmDbf : public QDialog {
    Q_OBJECT
public:
    // FormCreate: starts the dialog's own server instance and empties FieldMap.
    explicit TfrmDbf(Prompts& prompts, QWidget* parent = nullptr);
    ~TfrmDbf() override;

    TsGrid* TsGrid1 = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

    // What the flow hands over before showing.
    QString FExcelFile;
    QString FSheetName;
    int FStartRow = 1;
    int FStartCol = 1;
    int FEndCol = 0;

    // FormShow (the grid is filled; errors of the server leave here), then the dialog is run.
    int ShowModal(const ModalRunner& run = exec_modal);

    // The column of a heading, looked up each time.
    int col(const char16_t* heading) const;

public slots:
    void FormShow();
    void BtnOKClick();
    void BtnCancelClick();

public:
    void TsGridComboGetValue(TsGridCombo& Combo, int DataCol, int DataRow, int ComboDataRow,
                             QVariant& Value);
    bool ValidateGrid();

private:
    void build_form();
    void SetupTypeCombo();
    void FillGrid();
    // Shows the error, moves to the cell and gives the grid the focus; false.
    bool refuse(const char16_t* text, int row, const char16_t* heading);

    Prompts& prompts_;
    std::unique_ptr<TExcelLib> excel_;
};

// TfrmDbf (unit UfrmDbf): the field mapping dialog of the new-task flow. One grid row per Excel
// column from the start column to the end column, with the mapping proposed for the sheet (names
// from the heading row, types and sizes from the data rows), or the mapping the flow hands back
// after a run that failed; the user picks the imported columns and each field's name, type, width
// and decimals. OK refuses what the table could not be created with, and writes the whole grid
// into FieldMap.
#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

#include "batch/task_file.h"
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
// Columns whose texts no character field holds; %1 is one line per column (kTooLongColumn).
inline constexpr char16_t kTooLongTexts[] =
    u"以下列中有超过 254 个字节的文字，字符型字段放不下，导入到这些行时会失败：\n%1\n"
    u"请不导入这些列，或先在工作簿中缩短这些文字。";
// A mapping without fields, which no table can be created with.
inline constexpr char16_t kNoColumns[] =
    u"没有可导入的列：结束列为空或小于起始列。请取消，在“设置 Excel 参数”中填写结束列";
inline constexpr char16_t kNothingImported[] = u"没有要导入的字段，请至少勾选一列的“导入”";
// %1 the heading, %2 the column number, %3 the bytes of its longest text.
inline constexpr char16_t kTooLongColumn[] = u"“%1”（第 %2 列）：最长 %3 个字节";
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
    QString FPassword;  // the workbook's password (empty: none); never stored
    int FStartRow = 1;
    int FEndRow = 0;  // the last data row; 0: the end of the sheet's used range
    int FStartCol = 1;
    int FEndCol = 0;
    // The mapping to show as the user left it (after a run that failed) instead of a proposal.
    std::optional<std::vector<RecTaskwell>> FKeptMap;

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
    // Proposes the mapping for the sheet's columns and says which columns hold texts no field
    // takes.
    void propose();
    // Appends a grid row of the entry, its cells locked as a pick of its type locks them.
    void add_row(const QString& heading, const RecTaskwell& entry);
    void lock_by_type(int row, const QString& type);
    // The grid as FieldMap entries, one per row.
    std::vector<RecTaskwell> grid_mapping() const;
    // Shows the error, moves to the cell and gives the grid the focus; false.
    bool refuse(const QString& text, int row, const char16_t* heading);

    Prompts& prompts_;
    std::unique_ptr<TExcelLib> excel_;
};

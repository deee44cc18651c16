// TfrmDbf: the grid's columns, its prefill from the proposal or a kept mapping, the type picks and
// the checks of OK.
#include "batch/window/frm_dbf.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "batch/common_lib.h"
#include "batch/config_lib.h"
#include "batch/excel_lib.h"
#include "batch/mapping_check.h"
#include "batch/mapping_proposal.h"
#include "batch/window/ts_grid.h"
#include "batch/window/ts_grid_lib.h"
#include "platform/regional_settings.h"
#include "ui/busy_cursor.h"
#include "ui/prompts.h"

namespace {

// The heading as the task file can hold it: a "|" or a line break (a heading of two lines) would
// split its line and leave the task unreadable; the heading is only shown, so blanks stand in.
QString task_line_text(QString heading) {
    // One blank stands for each such character, so "a|b" becomes "a b".
    for (QChar& c : heading)
        if (c == QLatin1Char('|') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = u' ';
    return heading;
}

}  // namespace

TfrmDbf::TfrmDbf(Prompts& prompts, QWidget* parent) : QDialog(parent), prompts_(prompts) {
    build_form();
    excel_ = std::make_unique<TExcelLib>();
    // FieldMap is only filled by OK, so after Cancel it stays empty.
    FieldMap.clear();
}

TfrmDbf::~TfrmDbf() = default;

void TfrmDbf::build_form() {
    using namespace dbf_form_text;
    setObjectName(QStringLiteral("frmDbf"));
    setWindowTitle(qtext(kCaption));
    fix_border(*this);

    TsGrid1 = new TsGrid(this);
    TsGrid1->setObjectName(QStringLiteral("TsGrid"));
    // The mask is defined under its name before the width and decimals columns name it in
    // MaskName.
    TsGrid1->DefineMask(qtext(kShortIntegerMask), qtext(kShortIntegerPicture));
    // Returns the grid's own column, not the moved-from local, so settings made after adding reach
    // the grid.
    const auto add = [&](const char16_t* heading, TsCellKind kind, int width) -> TsGridColumn& {
        TsGridColumn column;
        column.Heading = qtext(heading);
        column.Kind = kind;
        column.Width = width;
        return TsGrid1->Col(TsGrid1->AddColumn(std::move(column)));
    };
    // Handlers find columns by heading through col(), not by this order.
    add(kExcelCol, TsCellKind::text, 130).ReadOnly = true;
    add(kImport, TsCellKind::check, 40);
    add(kFieldName, TsCellKind::text, 110);
    add(kType, TsCellKind::text, 110);
    for (const char16_t* heading : {kWidth, kDecimals}) {
        TsGridColumn& number = add(heading, TsCellKind::text, 80);
        number.MaskName = qtext(kShortIntegerMask);
        number.Alignment = Qt::AlignRight | Qt::AlignVCenter;
    }
    TsGridColumn& col_no = add(kColNo, TsCellKind::text, 80);
    col_no.ReadOnly = true;
    // The column number is added last, so its index is Cols() - 1; it stays hidden but feeds ColNo
    // of each entry.
    TsGrid1->setColumnHidden(TsGrid1->Cols() - 1, true);
    col_no.Visible = false;
    TsGrid1->OnComboGetValue = [this](TsGridCombo& combo, int data_col, int data_row, int combo_row,
                                      QVariant& value) {
        TsGridComboGetValue(combo, data_col, data_row, combo_row, value);
    };

    QHBoxLayout* buttons = ok_cancel_row(*this, BtnOK, BtnCancel);
    auto* page = new QVBoxLayout(this);
    page->addWidget(TsGrid1, 1);
    page->addLayout(buttons);
    setFixedSize(620, 420);
    centre_on_screen(*this);

    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
}

int TfrmDbf::col(const char16_t* heading) const {
    return TTsGridLib::ColByHeading(*TsGrid1, qtext(heading));
}

int TfrmDbf::ShowModal(const ModalRunner& run) {
    // The grid is filled before the dialog runs; an error while opening or proposing leaves
    // ShowModal before anything is shown.
    FormShow();
    return run(*this);
}

void TfrmDbf::FormShow() {
    SetupTypeCombo();
    FillGrid();
}

void TfrmDbf::SetupTypeCombo() {
    TsGridCombo* combo = TTsGridLib::MakeComboCol(*TsGrid1, qtext(dbf_form_text::kType));
    // Without a combo the type cells get no list; the three names are the ones TsGridComboGetValue
    // and lock_by_type compare with.
    if (combo == nullptr) return;
    combo->SetRows(3);
    combo->SetCell(1, 1, qtext(kCharacterTypeName));
    combo->SetCell(1, 2, qtext(kNumericTypeName));
    combo->SetCell(1, 3, qtext(kDateTypeName));
}

void TfrmDbf::FillGrid() {
    // A kept mapping is shown as it stands, without opening the workbook; only otherwise is one
    // proposed.
    if (!FKeptMap) return propose();
    for (const RecTaskwell& entry : *FKeptMap)
        add_row(from_ansi(entry.ExcelCol), entry);
}

void TfrmDbf::propose() {
    using namespace dbf_form_text;
    BusyCursor busy;
    excel_->OpenFile(FExcelFile.toStdString(), FPassword.toStdU16String());
    const ExcelWorksheets sheets = excel_->WorkBook().WorkSheets();
    // Each sheet whose name matches is activated; with no match, the sheet active on opening
    // stays.
    for (int i = 1; i <= sheets.Count(); ++i)
        if (qtext(sheets(i).Name()) == FSheetName) excel_->ActivateSheet(i);
    // With start row 1 the headings come from row 1 itself.
    const ProposalRange range{std::max(FStartRow - 1, 1), FStartRow, FEndRow, FStartCol, FEndCol};
    QStringList too_long;
    for (const ProposedField& field :
         propose_mapping(excel_->WorkSheet(), range, regional_settings().ansi_code_page)) {
        const QString heading = qtext(field.heading);
        add_row(heading, field.entry);
        // Each column with a text too long for a character field adds a line of heading, column
        // number and byte count to one warning.
        if (field.too_long())
            too_long << qtext(kTooLongColumn)
                            .arg(heading, QString::number(field.entry.ColNo),
                                 QString::number(field.longest_text));
    }
    // The busy cursor is given up before the warning, so the box is not shown under it.
    busy.release();
    if (!too_long.isEmpty())
        prompts_.titled_message(this, qtext(kCaption),
                                qtext(kTooLongTexts).arg(too_long.join(QLatin1Char('\n'))),
                                PromptIcon::warning, PromptButtons::ok);
}

void TfrmDbf::add_row(const QString& heading, const RecTaskwell& entry) {
    using namespace dbf_form_text;
    const int row = TsGrid1->AppendRow();
    TsGrid1->SetCell(col(kExcelCol), row, heading);
    // The import cell holds the yes/no text of BoolToYesNo; grid_mapping reads it back with IsYes.
    TsGrid1->SetCell(col(kImport), row, from_ansi(BoolToYesNo(entry.Import)));
    TsGrid1->SetCell(col(kFieldName), row, from_ansi(entry.FieldName));
    const QString type = from_ansi(entry.FieldType);
    TsGrid1->SetCell(col(kType), row, type);
    TsGrid1->SetCell(col(kWidth), row, from_ansi(entry.Width));
    TsGrid1->SetCell(col(kDecimals), row, from_ansi(entry.Decimals));
    TsGrid1->SetCell(col(kColNo), row, entry.ColNo);
    // A kept or proposed row gets the same locks that a pick of its type would give.
    lock_by_type(row, type);
}

void TfrmDbf::lock_by_type(int row, const QString& type) {
    using namespace dbf_form_text;
    // 日期型 fixes its width and has no decimals; 字符型 has no decimals.
    const bool date = type == qtext(kDateTypeName);
    // Example: a date row locks width and decimals, a character row only decimals, and a numeric
    // row neither.
    TsGrid1->SetCellReadOnly(col(kWidth), row, date);
    TsGrid1->SetCellReadOnly(col(kDecimals), row, date || type == qtext(kCharacterTypeName));
}

void TfrmDbf::TsGridComboGetValue(TsGridCombo& Combo, int DataCol, int DataRow, int ComboDataRow,
                                  QVariant&) {
    using namespace dbf_form_text;
    // Only picks in the type column act; a pick that is none of the three names leaves the row
    // unchanged.
    if (DataCol != col(kType)) return;
    const QString picked = Combo.Cell(1, ComboDataRow);
    QString width, decimals;
    // Numeric clears the width and sets decimals to 0, date sets width 8 and clears decimals, and
    // character clears both.
    if (picked == qtext(kNumericTypeName))
        decimals = QStringLiteral("0");
    else if (picked == qtext(kDateTypeName))
        width = QStringLiteral("8");
    else if (picked != qtext(kCharacterTypeName))
        return;
    lock_by_type(DataRow, picked);
    TsGrid1->SetCell(col(kWidth), DataRow, width);
    TsGrid1->SetCell(col(kDecimals), DataRow, decimals);
}

bool TfrmDbf::refuse(const QString& text, int row, const char16_t* heading) {
    prompts_.titled_message(this, qtext(dbf_form_text::kCaption), text, PromptIcon::error,
                            PromptButtons::ok);
    // Row 0 is for a grid without rows, where no cell is made current.
    if (row >= 1) TsGrid1->SetCurrentCell(col(heading), row);
    TsGrid1->setFocus();
    return false;
}

std::vector<RecTaskwell> TfrmDbf::grid_mapping() const {
    using namespace dbf_form_text;
    std::vector<RecTaskwell> map;
    for (int r = 1; r <= TsGrid1->Rows(); ++r) {
        RecTaskwell entry;
        // The heading is cleaned so it cannot split its task line, and the field name is trimmed;
        // type, width and decimals go as typed.
        entry.ExcelCol = ansi_text(task_line_text(TsGrid1->CellText(col(kExcelCol), r)));
        entry.Import = IsYes(ansi_text(TsGrid1->CellText(col(kImport), r)));
        entry.FieldName = ansi_text(trim_text(TsGrid1->CellText(col(kFieldName), r)));
        entry.FieldType = ansi_text(TsGrid1->CellText(col(kType), r));
        entry.Width = ansi_text(TsGrid1->CellText(col(kWidth), r));
        entry.Decimals = ansi_text(TsGrid1->CellText(col(kDecimals), r));
        entry.ColNo = TsGrid1->Cell(col(kColNo), r).toInt();
        map.push_back(std::move(entry));
    }
    return map;
}

bool TfrmDbf::ValidateGrid() {
    using namespace dbf_form_text;
    // Every imported row in turn, each with the checks the table engine makes when it creates
    // the table (empty name, type and width first, as the dialog always asked).
    const std::optional<MappingProblem> problem =
        mapping_problem(grid_mapping(), regional_settings().ansi_code_page);
    // problem->entry is the 0-based index of the failing row, so it also counts the rows before
    // it: a problem at entry 2 (grid row 3) gives 2, and rows 1 and 2 are filled.
    const int checked = problem ? static_cast<int>(problem->entry) : TsGrid1->Rows();
    // A numeric row with blank decimals has none: "0" goes into the rows that passed.
    for (int r = 1; r <= checked; ++r)
        if (TsGrid1->CellText(col(kImport), r) == QStringLiteral("Y") &&
            trim_text(TsGrid1->CellText(col(kType), r)) == qtext(kNumericTypeName) &&
            trim_text(TsGrid1->CellText(col(kDecimals), r)).isEmpty())
            TsGrid1->SetCell(col(kDecimals), r, QStringLiteral("0"));
    if (!problem) {
        // A table needs a field; the run would be refused before its first row.
        if (TsGrid1->Rows() == 0) return refuse(qtext(kNoColumns), 0, kImport);
        // Rows exist, so at least one must be imported; the refusal points at the first row's
        // import cell.
        for (int r = 1; r <= TsGrid1->Rows(); ++r)
            if (TsGrid1->CellText(col(kImport), r) == QStringLiteral("Y")) return true;
        return refuse(qtext(kNothingImported), 1, kImport);
    }
    // A problem in any cell other than the name, type or width points at decimals.
    const char16_t* heading = problem->cell == MappingCell::field_name ? kFieldName
                              : problem->cell == MappingCell::type     ? kType
                              : problem->cell == MappingCell::width    ? kWidth
                                                                       : kDecimals;
    // The 0-based entry plus one is the grid row the cursor goes to.
    return refuse(qtext(problem->message), static_cast<int>(problem->entry) + 1, heading);
}

void TfrmDbf::BtnOKClick() {
    if (!ValidateGrid()) return;
    // The mapping is read again after the checks, so it holds the decimals they filled in.
    FieldMap = grid_mapping();
    accept();
}

void TfrmDbf::BtnCancelClick() {
    reject();
}

// TfrmDbf: the grid's columns, its prefill from the heading row, the type picks and the checks of
// OK.
#include "batch/window/frm_dbf.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "batch/common_lib.h"
#include "batch/config_lib.h"
#include "batch/excel_lib.h"
#include "batch/window/ts_grid.h"
#include "batch/window/ts_grid_lib.h"
#include "platform/variant_text.h"
#include "ui/prompts.h"

namespace {

QString cell_text(const Variant& value) {
    return qtext(VariantText(value));
}

// The heading as the task file can hold it: a "|" or a line break (a heading of two lines) would
// split its line and leave the task unreadable; the heading is only shown, so blanks stand in.
QString task_line_text(QString heading) {
    for (QChar& c : heading)
        if (c == QLatin1Char('|') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = u' ';
    return heading;
}

std::optional<int> integer_of(const QString& text) {
    return to_integer(trim_text(text).toStdString());
}

}  // namespace

TfrmDbf::TfrmDbf(Prompts& prompts, QWidget* parent) : QDialog(parent), prompts_(prompts) {
    build_form();
    excel_ = std::make_unique<TExcelLib>();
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
    TsGrid1->DefineMask(qtext(kShortIntegerMask), qtext(kShortIntegerPicture));
    const auto add = [&](const char16_t* heading, TsCellKind kind, int width) -> TsGridColumn& {
        TsGridColumn column;
        column.Heading = qtext(heading);
        column.Kind = kind;
        column.Width = width;
        return TsGrid1->Col(TsGrid1->AddColumn(std::move(column)));
    };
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
    FormShow();
    return run(*this);
}

void TfrmDbf::FormShow() {
    SetupTypeCombo();
    FillGrid();
}

void TfrmDbf::SetupTypeCombo() {
    TsGridCombo* combo = TTsGridLib::MakeComboCol(*TsGrid1, qtext(dbf_form_text::kType));
    if (combo == nullptr) return;
    combo->SetRows(3);
    combo->SetCell(1, 1, qtext(kCharacterTypeName));
    combo->SetCell(1, 2, qtext(kNumericTypeName));
    combo->SetCell(1, 3, qtext(kDateTypeName));
}

void TfrmDbf::FillGrid() {
    using namespace dbf_form_text;
    const int excel_col = col(kExcelCol), import = col(kImport), field_name = col(kFieldName),
              type = col(kType), width = col(kWidth), col_no = col(kColNo);
    excel_->OpenFile(FExcelFile.toStdString());
    const ExcelWorksheets sheets = excel_->WorkBook().WorkSheets();
    for (int i = 1; i <= sheets.Count(); ++i)
        if (qtext(sheets(i).Name()) == FSheetName) excel_->ActivateSheet(i);
    // With start row 1 the headings come from row 1 itself.
    const int heading_row = std::max(FStartRow - 1, 1);
    for (int c = FStartCol; c <= FEndCol; ++c) {
        const QString heading = cell_text(excel_->CellValue(heading_row, c));
        const int row = TsGrid1->AppendRow();
        TsGrid1->SetCell(excel_col, row, heading);
        TsGrid1->SetCell(import, row, QStringLiteral("Y"));
        TsGrid1->SetCell(field_name, row,
                         trim_text(heading).isEmpty()
                             ? QStringLiteral("C") + QString::number(c - FStartCol + 1)
                             : heading);
        TsGrid1->SetCell(type, row, qtext(kCharacterTypeName));
        TsGrid1->SetCell(width, row, QStringLiteral("20"));
        TsGrid1->SetCell(col_no, row, c);
    }
}

void TfrmDbf::TsGridComboGetValue(TsGridCombo& Combo, int DataCol, int DataRow, int ComboDataRow,
                                  QVariant&) {
    using namespace dbf_form_text;
    if (DataCol != col(kType)) return;
    const QString picked = Combo.Cell(1, ComboDataRow);
    const int width = col(kWidth), decimals = col(kDecimals);
    struct Cells {
        bool width_locked;
        QString width;
        bool decimals_locked;
        QString decimals;
    };
    Cells cells;
    if (picked == qtext(kNumericTypeName))
        cells = {false, QString(), false, QStringLiteral("0")};
    else if (picked == qtext(kDateTypeName))
        cells = {true, QStringLiteral("8"), true, QString()};
    else if (picked == qtext(kCharacterTypeName))
        cells = {false, QString(), true, QString()};
    else
        return;
    TsGrid1->SetCellReadOnly(width, DataRow, cells.width_locked);
    TsGrid1->SetCell(width, DataRow, cells.width);
    TsGrid1->SetCellReadOnly(decimals, DataRow, cells.decimals_locked);
    TsGrid1->SetCell(decimals, DataRow, cells.decimals);
}

bool TfrmDbf::refuse(const char16_t* text, int row, const char16_t* heading) {
    prompts_.titled_message(this, qtext(dbf_form_text::kCaption), qtext(text), PromptIcon::error,
                            PromptButtons::ok);
    TsGrid1->SetCurrentCell(col(heading), row);
    TsGrid1->setFocus();
    return false;
}

bool TfrmDbf::ValidateGrid() {
    using namespace dbf_form_text;
    for (int r = 1; r <= TsGrid1->Rows(); ++r) {
        if (TsGrid1->CellText(col(kImport), r) != QStringLiteral("Y")) continue;
        if (trim_text(TsGrid1->CellText(col(kFieldName), r)).isEmpty())
            return refuse(kNoFieldName, r, kFieldName);
        const QString type = trim_text(TsGrid1->CellText(col(kType), r));
        if (type.isEmpty()) return refuse(kNoType, r, kType);
        const QString width = trim_text(TsGrid1->CellText(col(kWidth), r));
        if (width.isEmpty()) return refuse(kNoWidth, r, kWidth);
        // The mask lets digits only through; anything else counts as no width at all.
        const int width_value = integer_of(width).value_or(0);
        if (width_value < 1) return refuse(kWidthNotPositive, r, kWidth);
        if (type == qtext(kNumericTypeName)) {
            if (trim_text(TsGrid1->CellText(col(kDecimals), r)).isEmpty())
                TsGrid1->SetCell(col(kDecimals), r, QStringLiteral("0"));
            const int decimals = integer_of(TsGrid1->CellText(col(kDecimals), r)).value_or(0);
            if (decimals > width_value) return refuse(kDecimalsOverWidth, r, kDecimals);
        }
    }
    return true;
}

void TfrmDbf::BtnOKClick() {
    using namespace dbf_form_text;
    if (!ValidateGrid()) return;
    std::vector<RecTaskwell> map;
    for (int r = 1; r <= TsGrid1->Rows(); ++r) {
        RecTaskwell entry;
        entry.ExcelCol = ansi_text(task_line_text(TsGrid1->CellText(col(kExcelCol), r)));
        entry.Import = IsYes(ansi_text(TsGrid1->CellText(col(kImport), r)));
        entry.FieldName = ansi_text(trim_text(TsGrid1->CellText(col(kFieldName), r)));
        entry.FieldType = ansi_text(TsGrid1->CellText(col(kType), r));
        entry.Width = ansi_text(TsGrid1->CellText(col(kWidth), r));
        entry.Decimals = ansi_text(TsGrid1->CellText(col(kDecimals), r));
        entry.ColNo = TsGrid1->Cell(col(kColNo), r).toInt();
        map.push_back(std::move(entry));
    }
    FieldMap = std::move(map);
    accept();
}

void TfrmDbf::BtnCancelClick() {
    reject();
}

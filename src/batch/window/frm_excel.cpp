// TfrmExcel: the form, the sheet list, the proposed ends and the checks of OK.
#include "batch/window/frm_excel.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <optional>

#include "batch/common_lib.h"
#include "batch/excel_lib.h"
#include "ui/prompts.h"

namespace {

QString box_text(const QLineEdit* box) {
    return trim_text(box->text());
}

std::optional<int> box_integer(const QLineEdit* box) {
    return to_integer(box_text(box).toStdString());
}

// The accessors' rule: a blank box gives `blank`, a number is kept within low..high.
int bounded(const QLineEdit* box, int blank, int low, int high) {
    if (box_text(box).isEmpty()) return blank;
    // A text that is no integer counts as blank before clamping. Example: with high 100, "500"
    // gives 100; with low 1, "-3" gives 1.
    return std::clamp(box_integer(box).value_or(blank), low, high);
}

QLineEdit* bound_box(QWidget* parent, const char* name, const char* text) {
    auto* box = new QLineEdit(QString::fromLatin1(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFixedWidth(100);
    return box;
}

}  // namespace

TfrmExcel::TfrmExcel(Prompts& prompts, QWidget* parent) : QDialog(parent), prompts_(prompts) {
    build_form();
    // The workbook is opened only when the form is shown, not here.
    excel_ = std::make_unique<TExcelLib>();
}

TfrmExcel::~TfrmExcel() = default;

void TfrmExcel::build_form() {
    setObjectName(QStringLiteral("frmExcel"));
    setWindowTitle(qtext(excel_form_text::kCaption));
    fix_border(*this);

    CBoxSheet = new QComboBox(this);
    CBoxSheet->setObjectName(QStringLiteral("CBoxSheet"));
    CBoxSheet->setEditable(false);  // items are chosen from the list only
    CBoxSheet->setMinimumWidth(290);
    // Start row 2 and start column 1 are the boxes' first values; the end boxes start blank.
    TBoxStartRow = bound_box(this, "TBoxStartRow", "2");
    TBoxEndRow = bound_box(this, "TBoxEndRow", "");
    TBoxStartCol = bound_box(this, "TBoxStartCol", "1");
    TBoxEndCol = bound_box(this, "TBoxEndCol", "");

    auto* boxes = new QGridLayout();
    boxes->setHorizontalSpacing(10);
    boxes->setVerticalSpacing(12);
    const auto label = [&](const char16_t* text, QWidget* buddy) {
        auto* result = new QLabel(qtext(text), this);
        result->setBuddy(buddy);
        return result;
    };
    boxes->addWidget(label(u"工作表：", CBoxSheet), 0, 0);
    boxes->addWidget(CBoxSheet, 0, 1, 1, 3);
    boxes->addWidget(label(u"起始行：", TBoxStartRow), 1, 0);
    boxes->addWidget(TBoxStartRow, 1, 1);
    boxes->addWidget(label(u"结束行：", TBoxEndRow), 1, 2);
    boxes->addWidget(TBoxEndRow, 1, 3);
    boxes->addWidget(label(u"起始列：", TBoxStartCol), 2, 0);
    boxes->addWidget(TBoxStartCol, 2, 1);
    boxes->addWidget(label(u"结束列：", TBoxEndCol), 2, 2);
    boxes->addWidget(TBoxEndCol, 2, 3);

    QHBoxLayout* buttons = ok_cancel_row(*this, BtnOK, BtnCancel);
    // Unlike the mapping dialog's, this OK is the default, so Enter presses it.
    BtnOK->setDefault(true);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(20, 20, 20, 16);
    page->setSpacing(18);
    page->addLayout(boxes);
    page->addLayout(buttons);
    // The layout fixes the dialog at its size hint, so it cannot be resized.
    page->setSizeConstraint(QLayout::SetFixedSize);

    connect(CBoxSheet, &QComboBox::activated, this, [this] { CBoxSheetChange(); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    // The dialog is centred after the layout is set, so it centres by its final size.
    centre_on_screen(*this);
}

int TfrmExcel::ShowModal(const ModalRunner& run) {
    FormShow();
    // A cancelled password prompt ends the dialog as rejected without showing it.
    if (password_cancelled_) return QDialog::Rejected;
    return run(*this);
}

void TfrmExcel::FormShow() {
    password_cancelled_ = !FillSheets();
}

bool TfrmExcel::open_workbook() {
    using namespace excel_form_text;
    // The first try uses no password. Each ExcelPasswordError then asks for one, with the again
    // prompt after a refused one, until the workbook opens or the prompt is cancelled.
    std::u16string password;
    for (;;) {
        try {
            excel_->OpenFile(FExcelFile.toStdString(), password);
            // FPassword keeps the password that opened the workbook, empty when none was asked.
            FPassword = qtext(password);
            return true;
        } catch (const ExcelPasswordError& e) {
            const QString name = QFileInfo(FExcelFile).fileName();
            const std::optional<QString> answer =
                prompts_.password(this, qtext(kPasswordCaption),
                                  qtext(e.refused() ? kPasswordAgain : kPasswordPrompt).arg(name));
            if (!answer) return false;
            password = answer->toStdU16String();
        }
    }
}

bool TfrmExcel::FillSheets() {
    if (!open_workbook()) return false;
    CBoxSheet->clear();
    ExcelWorkbook& book = excel_->WorkBook();
    const ExcelWorksheets sheets = book.WorkSheets();
    const ExcelWorksheet active_sheet = book.ActiveSheet();
    // The limits come from the sheet active on opening: its row and column counts, not its used
    // range. A change of sheet does not reset them.
    max_row_ = active_sheet.Rows().Count();
    max_col_ = active_sheet.Columns().Count();
    const int active = active_sheet.Index();
    for (int i = 1; i <= sheets.Count(); ++i) {
        const ExcelWorksheet sheet = sheets(i);
        CBoxSheet->addItem(qtext(sheet.Name()));
        // The active sheet's item is selected, and its used range proposes the ends.
        if (active == sheet.Index()) {
            CBoxSheet->setCurrentIndex(i - 1);
            const ExcelRange used = book.ActiveSheet().UsedRange();
            propose_ends(used.Rows().Count(), used.Columns().Count());
        }
    }
    // When no item matched, the first sheet is selected and the ends are left as they were.
    if (CBoxSheet->count() > 0 && CBoxSheet->currentIndex() < 0) CBoxSheet->setCurrentIndex(0);
    return true;
}

void TfrmExcel::propose_ends(int rows, int cols) {
    // The size of the used range, not its last row and column; a proposal passes the checks of
    // OK, so a sheet of fewer rows than the start row (headings only) proposes no end.
    const int end_row = std::min(rows, max_row_);
    // Example: start row 2 on a sheet whose used range has 1 row leaves the end blank; a used
    // range of 50 rows gives 50.
    TBoxEndRow->setText(end_row < StartRow() ? QString() : QString::number(end_row));
    TBoxEndCol->setText(QString::number(std::min(cols, max_col_)));
}

// Runs on activated, which a user's choice emits. It activates the chosen sheet by name and
// proposes the ends again, over any the user typed. An error is shown in a box rather than passed
// on.
void TfrmExcel::CBoxSheetChange() {
    try {
        ExcelWorkbook& book = excel_->WorkBook();
        const ExcelWorksheets sheets = book.WorkSheets();
        for (int i = 1; i <= sheets.Count(); ++i)
            if (qtext(sheets(i).Name()) == CBoxSheet->currentText()) excel_->ActivateSheet(i);
        const ExcelRange used = excel_->WorkSheet().UsedRange();
        propose_ends(used.Rows().Count(), used.Columns().Count());
    } catch (const std::exception& e) {
        show_default_error(prompts_, this, window_error_text(e, FExcelFile));
    }
}

void TfrmExcel::refuse(const QString& text, QWidget* focus) {
    prompts_.titled_message(this, qtext(excel_form_text::kCaption), text, PromptIcon::warning,
                            PromptButtons::ok);
    // Focus goes to the refused box, so the user can correct it.
    focus->setFocus();
}

void TfrmExcel::BtnOKClick() {
    using namespace excel_form_text;
    if (CBoxSheet->currentIndex() < 0) return refuse(qtext(kNoSheet), CBoxSheet);
    struct BoundCheck {
        QLineEdit* box;
        const char16_t* not_integer;
        const char16_t* too_large;
        int limit;
    };
    for (const BoundCheck& c :
         {BoundCheck{TBoxStartRow, kStartRowNotInteger, kStartRowTooLarge, max_row_},
          BoundCheck{TBoxEndRow, kEndRowNotInteger, kEndRowTooLarge, max_row_},
          BoundCheck{TBoxStartCol, kStartColNotInteger, kStartColTooLarge, max_col_},
          BoundCheck{TBoxEndCol, kEndColNotInteger, kEndColTooLarge, max_col_}}) {
        // A blank box passes: the accessors give 1 for a blank start and 0, meaning none, for a
        // blank end.
        if (box_text(c.box).isEmpty()) continue;
        const std::optional<int> value = box_integer(c.box);
        if (!value) return refuse(qtext(c.not_integer), c.box);
        // Only values above the limit are refused; 0 or less passes and the accessors clamp it, so
        // a start row of 0 reads as 1.
        if (*value > c.limit) return refuse(qtext(c.too_large).arg(c.limit), c.box);
    }
    // Ends are compared through the accessors, so these are the clamped numbers; an end of 0 means
    // none was given.
    if (EndRow() != 0 && EndRow() < StartRow()) return refuse(qtext(kEndRowBelowStart), TBoxEndRow);
    if (EndCol() != 0 && EndCol() < StartCol()) return refuse(qtext(kEndColBelowStart), TBoxEndCol);
    accept();
}

void TfrmExcel::BtnCancelClick() {
    reject();
}

QString TfrmExcel::SheetName() const {
    // The selected item's text, empty when no item is selected.
    return CBoxSheet->currentText();
}

int TfrmExcel::StartRow() const {
    return bounded(TBoxStartRow, 1, 1, max_row_);
}

int TfrmExcel::EndRow() const {
    return bounded(TBoxEndRow, 0, 0, max_row_);
}

int TfrmExcel::StartCol() const {
    return bounded(TBoxStartCol, 1, 1, max_col_);
}

int TfrmExcel::EndCol() const {
    return bounded(TBoxEndCol, 0, 0, max_col_);
}

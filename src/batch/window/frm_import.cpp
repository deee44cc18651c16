// TfrmImport: the run inside one timer event, its progress on the form and the stop question.
#include "batch/window/frm_import.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "batch/config_lib.h"
#include "ui/prompts.h"

namespace {

// Room kept below the dialog for a message box centred on the same point: half the height of a
// box of a few lines, and a gap.
constexpr int kRoomForBox = 130;

// The run's events on the form.
class DialogEvents final : public ImportEvents {
public:
    explicit DialogEvents(TfrmImport& form) : form_(form) {}
    void between_rows() override { QCoreApplication::processEvents(); }
    void row_started(int row) override {
        form_.LblStatus->setText(qtext(import_status_text(row)));
        emit form_.row_shown(row);
    }
    void progress(int percent) override { form_.BarProgress->setValue(percent); }

private:
    TfrmImport& form_;
};

}  // namespace

TfrmImport::TfrmImport(Prompts& prompts, QWidget* parent) : QDialog(parent), prompts_(prompts) {
    build_form();
}

TfrmImport::~TfrmImport() = default;

void TfrmImport::build_form() {
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(qtext(import_text::kCaption));
    fix_border(*this);

    LblStatus = new QLabel(QStringLiteral("当前导入行号：0 "), this);
    LblStatus->setObjectName(QStringLiteral("LblStatus"));
    BarProgress = new QProgressBar(this);
    BarProgress->setObjectName(QStringLiteral("BarProgress"));
    BarProgress->setRange(0, 100);
    BarProgress->setValue(0);
    BarProgress->setTextVisible(false);  // a smooth bar, no percentage text
    BarProgress->setMinimumWidth(360);
    BtnCancel = new QPushButton(qtext(import_text::kStopButton), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(1000);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(20, 18, 20, 16);
    page->setSpacing(12);
    page->addWidget(LblStatus);
    page->addWidget(BarProgress);
    page->addWidget(BtnCancel, 0, Qt::AlignHCenter);
    page->setSizeConstraint(QLayout::SetFixedSize);
    place_above_boxes();

    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
}

int TfrmImport::ShowModal(const ModalRunner& run) {
    FormShow();
    return run(*this);
}

void TfrmImport::FormShow() {
    FCancelled = false;
    ended_ = false;
    place_above_boxes();
    Timer->start();
}

void TfrmImport::place_above_boxes() {
    adjustSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QWidget* parent = box_parent();
    const QPoint middle = parent ? parent->frameGeometry().center() : area.center();
    const int top = std::max(area.top(), middle.y() - kRoomForBox - frameGeometry().height());
    move(middle.x() - width() / 2, top);
}

QWidget* TfrmImport::box_parent() const {
    return parentWidget() ? parentWidget()->window() : nullptr;
}

void TfrmImport::TimerTimer() {
    Timer->stop();  // the run happens once
    ImportSettings settings;
    settings.excel_file = FExcelFile.toStdString();
    settings.dbf_file = FDbfFile.toStdString();
    settings.sheet_name = FSheetName.toStdU16String();
    settings.password = FPassword.toStdU16String();
    settings.start_row = FStartRow;
    settings.end_row = FEndRow;
    ImportRun run(settings, FieldMap);
    if (FCancelled) run.stop();  // stopped before the first tick: nothing is touched
    DialogEvents events(*this);
    run_ = &run;
    result_ = run.run(events);
    run_ = nullptr;
    ended_ = true;

    const bool failed = result_.outcome == ImportOutcome::failed;
    QString text = qtext(result_.message);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    prompts_.titled_message(box_parent(), qtext(import_text::kCaption), text,
                            failed ? PromptIcon::error : PromptIcon::information,
                            PromptButtons::ok);
    // Closed once this event has returned, as a posted close request is.
    const int code = failed ? QDialog::Rejected : QDialog::Accepted;
    QMetaObject::invokeMethod(
        this, [this, code] { done(code); }, Qt::QueuedConnection);
}

void TfrmImport::BtnCancelClick() {
    if (ended_) return;
    // Before the first tick the run must not start while the question is open.
    const bool waiting = Timer->isActive();
    Timer->stop();
    const PromptAnswer answer = prompts_.titled_message(
        box_parent(), qtext(import_text::kCaption), qtext(import_text::kStopQuestion),
        PromptIcon::question, PromptButtons::ok_cancel);
    if (answer == PromptAnswer::ok) {
        FCancelled = true;
        // Taken at the top of the next row; the row under way is still imported.
        if (run_ != nullptr) run_->stop();
    }
    if (waiting) Timer->start();
}

void TfrmImport::closeEvent(QCloseEvent* event) {
    if (!ended_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmImport::reject() {
    if (!ended_) {
        BtnCancelClick();
        return;
    }
    QDialog::reject();
}

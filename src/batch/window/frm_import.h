// TfrmImport (unit UfrmImport): the import dialog that ends both flows. Its timer starts the run
// once the dialog is on the screen; the run (ImportRun) creates the table and inserts one record
// per row, and the dialog shows the row under way and the progress, processes the window's
// messages between rows so that its stop button (and Esc, which presses it) works, and ends with
// the summary (result OK, also after a stop) or the error (result cancel). It stands above the
// middle of its window, so that the message boxes it shows leave its row counter in sight.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "batch/import_run.h"
#include "batch/window/form_support.h"

class Prompts;
class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TfrmImport : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImport(Prompts& prompts, QWidget* parent = nullptr);
    ~TfrmImport() override;

    QLabel* LblStatus = nullptr;
    QProgressBar* BarProgress = nullptr;
    QPushButton* BtnCancel = nullptr;
    QTimer* Timer = nullptr;

    // What the flows hand over before showing (FStartCol and FEndCol are not used by the run:
    // its columns come from FieldMap).
    QString FExcelFile;
    QString FDbfFile;
    QString FSheetName;
    QString FPassword;  // the workbook's password, asked for by the flow; never stored
    int FStartRow = 1;
    int FEndRow = 0;
    int FStartCol = 1;
    int FEndCol = 0;
    bool FCancelled = false;

    // FormShow (the timer is started), then the dialog is run.
    int ShowModal(const ModalRunner& run = exec_modal);
    // Whether the run is under way.
    bool running() const { return run_ != nullptr; }
    // The outcome of the last run.
    const ImportResult& result_of_run() const { return result_; }

public slots:
    void FormShow();
    void TimerTimer();
    void BtnCancelClick();

signals:
    // The status line shows a new row (tests and observers follow the run by it).
    void row_shown(int row);

protected:
    // A title-bar close does not end a run; the run goes on to its end.
    void closeEvent(QCloseEvent* event) override;
    // Esc presses 停止导入 until the run has ended.
    void reject() override;

private:
    void build_form();
    // Above the middle of the window the message boxes are centred on.
    void place_above_boxes();
    // The window the message boxes are centred on: the dialog's window, or the screen.
    QWidget* box_parent() const;

    Prompts& prompts_;
    ImportRun* run_ = nullptr;  // the run under way, inside TimerTimer only
    bool ended_ = false;        // the run has ended and its summary or error was shown
    ImportResult result_;
};

// The Qt dialogs behind QtPrompts.
#include "ui/qt_prompts.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

// A dialog shows the normal pointer even while the window behind it shows the hourglass.
class DialogCursor {
public:
    DialogCursor() : pushed_(QGuiApplication::overrideCursor() != nullptr) {
        if (pushed_) QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    ~DialogCursor() {
        if (pushed_) QGuiApplication::restoreOverrideCursor();
    }
    DialogCursor(const DialogCursor&) = delete;
    DialogCursor& operator=(const DialogCursor&) = delete;

private:
    bool pushed_;
};

std::optional<QString> run_file_dialog(QWidget* parent, const FileRequest& request,
                                       QFileDialog::AcceptMode mode) {
    DialogCursor cursor;
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    const QStringList filters = qt_name_filters(request.filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(default_suffix(request.default_extension));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.front();
}

QMessageBox::Icon box_icon(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::information:
            return QMessageBox::Information;
        case PromptIcon::warning:
            return QMessageBox::Warning;
        case PromptIcon::error:
            return QMessageBox::Critical;
        case PromptIcon::question:
            return QMessageBox::Question;
        case PromptIcon::none:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

std::optional<QString> QtPrompts::open_file(QWidget* parent, const FileRequest& request) {
    return run_file_dialog(parent, request, QFileDialog::AcceptOpen);
}

std::optional<QString> QtPrompts::save_file(QWidget* parent, const FileRequest& request) {
    return run_file_dialog(parent, request, QFileDialog::AcceptSave);
}

PromptAnswer QtPrompts::message(QWidget* parent, const QString& text, PromptIcon icon,
                                PromptButtons buttons) {
    DialogCursor cursor;
    QMessageBox box(box_icon(icon), QApplication::applicationDisplayName(), text,
                    QMessageBox::NoButton, parent);
    PromptAnswer closed = PromptAnswer::cancel;
    switch (buttons) {
        case PromptButtons::ok:
            box.setStandardButtons(QMessageBox::Ok);
            closed = PromptAnswer::ok;
            break;
        case PromptButtons::ok_cancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case PromptButtons::yes_no:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            closed = PromptAnswer::no;
            break;
        case PromptButtons::yes_no_cancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == nullptr) return closed;
    switch (box.standardButton(clicked)) {
        case QMessageBox::Ok:
            return PromptAnswer::ok;
        case QMessageBox::Yes:
            return PromptAnswer::yes;
        case QMessageBox::No:
            return PromptAnswer::no;
        default:
            return closed;
    }
}

std::optional<QString> QtPrompts::input(QWidget* parent, const QString& caption,
                                        const QString& prompt, const QString& value) {
    DialogCursor cursor;
    bool accepted = false;
    QString text =
        QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &accepted);
    if (!accepted) return std::nullopt;
    return text;
}

// The Qt dialogs behind QtPrompts.
#include "ui/qt_prompts.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QMessageBox>
#include <QSortFilterProxyModel>

namespace {

// A dialog shows the normal pointer even while the window behind it shows the hourglass.
class DialogCursor {
public:
    // Pushes the arrow only when an override cursor is already set and records that, so the
    // destructor pops exactly what was pushed; under a BusyCursor the dialog shows the arrow and
    // the hourglass returns once it closes.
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

// Leaves out of a file dialog's lists the files of the given names.
class HiddenNames final : public QSortFilterProxyModel {
public:
    HiddenNames(QStringList names, QObject* parent)
        : QSortFilterProxyModel(parent), names_(std::move(names)) {}

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        // Folders pass through this test as well, so a folder whose name is listed is left out
        // too.
        const QModelIndex index = sourceModel()->index(row, 0, parent);
        const QString name = index.data(QFileSystemModel::FileNameRole).toString();
        // Names match regardless of case: "Temp.xls" hides "temp.XLS".
        return !names_.contains(name, Qt::CaseInsensitive);
    }

private:
    QStringList names_;
};

// A rejected dialog and an empty selection both count as cancel; otherwise the first selected path
// is returned.
std::optional<QString> run_file_dialog(QWidget* parent, const FileRequest& request, bool save) {
    DialogCursor cursor;
    const std::unique_ptr<QFileDialog> dialog = make_file_dialog(parent, request, save);
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.front();
}

// none, and any value outside the enum, give NoIcon.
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

std::unique_ptr<QFileDialog> make_file_dialog(QWidget* parent, const FileRequest& request,
                                              bool save) {
    auto dialog = std::make_unique<QFileDialog>(parent, request.title, request.directory);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = qt_name_filters(request.filter);
    // An empty filter yields no name filters, and the dialog keeps its own.
    if (!filters.isEmpty()) dialog->setNameFilters(filters);
    // A wildcard extension gives an empty suffix, so nothing is appended to a typed name.
    dialog->setDefaultSuffix(default_suffix(request.default_extension));
    if (!request.hidden_names.isEmpty()) {
        // A desktop's own dialog lists every file; Qt's own one can leave some out.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        // The proxy is parented to the dialog, which deletes it.
        dialog->setProxyModel(new HiddenNames(request.hidden_names, dialog.get()));
    }
    if (!request.file_name.isEmpty()) dialog->selectFile(request.file_name);
    return dialog;
}

std::unique_ptr<QInputDialog> make_password_dialog(QWidget* parent, const QString& caption,
                                                   const QString& prompt) {
    auto dialog = std::make_unique<QInputDialog>(parent);
    dialog->setWindowTitle(caption);
    dialog->setLabelText(prompt);
    dialog->setInputMode(QInputDialog::TextInput);
    // Password echo keeps the typed characters hidden in the box.
    dialog->setTextEchoMode(QLineEdit::Password);
    return dialog;
}

std::optional<QString> QtPrompts::open_file(QWidget* parent, const FileRequest& request) {
    return run_file_dialog(parent, request, false);
}

std::optional<QString> QtPrompts::save_file(QWidget* parent, const FileRequest& request) {
    return run_file_dialog(parent, request, true);
}

PromptAnswer QtPrompts::message(QWidget* parent, const QString& text, PromptIcon icon,
                                PromptButtons buttons) {
    // An empty title makes titled_message caption the box with the application's display name.
    return titled_message(parent, QString(), text, icon, buttons);
}

PromptAnswer QtPrompts::titled_message(QWidget* parent, const QString& title, const QString& text,
                                       PromptIcon icon, PromptButtons buttons) {
    DialogCursor cursor;
    QMessageBox box(box_icon(icon),
                    title.isEmpty() ? QApplication::applicationDisplayName() : title, text,
                    QMessageBox::NoButton, parent);
    // The answer when the box is closed without a button: cancel by default, ok for an OK-only box
    // and no for yes/no, as Prompts documents.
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
    // clickedButton is null when the box closed without a button press.
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == nullptr) return closed;
    switch (box.standardButton(clicked)) {
        case QMessageBox::Ok:
            return PromptAnswer::ok;
        case QMessageBox::Yes:
            return PromptAnswer::yes;
        case QMessageBox::No:
            return PromptAnswer::no;
        // Cancel lands here and yields closed, which is cancel for both boxes that offer a Cancel
        // button.
        default:
            return closed;
    }
}

std::optional<QString> QtPrompts::input(QWidget* parent, const QString& caption,
                                        const QString& prompt, const QString& value) {
    DialogCursor cursor;
    bool accepted = false;
    // accepted stays false on cancel; an accepted empty text is returned as an empty string, not
    // as nothing.
    QString text =
        QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &accepted);
    if (!accepted) return std::nullopt;
    return text;
}

std::optional<QString> QtPrompts::password(QWidget* parent, const QString& caption,
                                           const QString& prompt) {
    DialogCursor cursor;
    const std::unique_ptr<QInputDialog> dialog = make_password_dialog(parent, caption, prompt);
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    // An accepted empty password is returned as an empty string; the text is read before the
    // dialog is destroyed.
    return dialog->textValue();
}

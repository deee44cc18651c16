// What the batch converter's forms share: their texts between Qt and the ANSI code page, the
// platform's Trim, and the way a form is shown modally (tests put their own in its place).
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

class QDialog;

// Shows a dialog modally and returns its result; the program's is QDialog::exec.
using ModalRunner = std::function<int(QDialog&)>;
int exec_modal(QDialog& dialog);

inline QString qtext(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
// The text in the ANSI code page (characters it lacks become "?").
std::string ansi_text(const QString& text);
QString from_ansi(std::string_view ansi);
// The text without the blanks and control characters at either end.
QString trim_text(const QString& text);

class Prompts;
class QHBoxLayout;
class QPushButton;
class QWidget;

// An error's message for a message box (UTF-8; CR LF line breaks as plain ones).
QString error_text(const char* what);
// The message of an error that reached a window, in the user's words: a workbook that did not
// open says why, naming the file of `workbook`; memory that ran out says so; any other error keeps
// its own message.
QString window_error_text(const std::exception& error, const QString& workbook);
// The program's default error display: the message with the error icon under the program's
// title.
void show_default_error(Prompts& prompts, QWidget* parent, const char* what);
void show_default_error(Prompts& prompts, QWidget* parent, const QString& text);
// Fixed border with the system menu only; centred on the screen once its size is known.
void fix_border(QWidget& window, Qt::WindowType kind = Qt::Dialog);
void centre_on_screen(QWidget& window);
// The 确定 and 取消 buttons of a dialog, right-aligned in a row of their own; neither is pressed
// by Enter unless the dialog makes it its default.
QHBoxLayout* ok_cancel_row(QWidget& dialog, QPushButton*& ok, QPushButton*& cancel);

/*
 * Helpers every batch converter dialog uses: converting text between Qt strings and the ANSI code
 * page of the regional settings, trimming, and building the message an error shows in a box. The
 * forms are also built with its fixed border, centring and OK/Cancel row.
 */
#include "batch/window/form_support.h"

#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <new>

#include "batch/excel_lib.h"
#include "platform/code_page.h"
#include "platform/regional_settings.h"
#include "ui/prompts.h"

int exec_modal(QDialog& dialog) {
    return dialog.exec();
}

std::string ansi_text(const QString& text) {
    // The code page is read from the regional settings at each call.
    return CodePage::from_utf16(text.toStdU16String(), regional_settings().ansi_code_page);
}

QString from_ansi(std::string_view ansi) {
    return qtext(CodePage::to_utf16(ansi, regional_settings().ansi_code_page));
}

QString trim_text(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    // Every UTF-16 unit up to U+0020 counts as blank, so tabs and line breaks go too; an all-blank
    // text gives an empty string.
    while (first < last && text.at(first).unicode() <= u' ')
        ++first;
    while (last > first && text.at(last - 1).unicode() <= u' ')
        --last;
    return text.mid(first, last - first);
}

QString error_text(const char* what) {
    QString text = QString::fromUtf8(what);
    // Only CR LF pairs become LF; a lone CR stays.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QString window_error_text(const std::exception& error, const QString& workbook) {
    // Only an ExcelError that carries an open failure gets the explained reason, built from the
    // file name without its folders; other ExcelErrors keep their own message.
    if (const auto* excel = dynamic_cast<const ExcelError*>(&error);
        excel != nullptr && excel->open_failure() != ExcelOpenFailure::none) {
        const std::u16string reason = excel_open_reason(
            excel->open_failure(), QFileInfo(workbook).fileName().toStdU16String());
        const std::string_view prefix = excel_lib_text::kOpenFailed;
        return QString::fromUtf8(prefix.data(), static_cast<qsizetype>(prefix.size())) +
               QLatin1Char('\n') + qtext(reason);
    }
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        return QStringLiteral("内存不足，操作没有完成。请关闭其他程序后再试");
    return error_text(error.what());
}

void show_default_error(Prompts& prompts, QWidget* parent, const char* what) {
    show_default_error(prompts, parent, error_text(what));
}

void show_default_error(Prompts& prompts, QWidget* parent, const QString& text) {
    prompts.titled_message(parent, QString(), text, PromptIcon::error, PromptButtons::ok);
}

void fix_border(QWidget& window, Qt::WindowType kind) {
    // The flags replace all those the window had; Qt hides a shown widget when its flags change,
    // so this belongs to the building of a form.
    window.setWindowFlags(kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint);
}

void centre_on_screen(QWidget& window) {
    // adjustSize comes first, so rect() has the laid-out size; without a primary screen the window
    // is not moved.
    window.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
}

QHBoxLayout* ok_cancel_row(QWidget& dialog, QPushButton*& ok, QPushButton*& cancel) {
    ok = new QPushButton(QStringLiteral("确定"), &dialog);
    ok->setObjectName(QStringLiteral("BtnOK"));
    // With autoDefault off, focus alone does not make a button the one Enter presses; frm_excel
    // makes its OK the default itself.
    ok->setAutoDefault(false);
    cancel = new QPushButton(QStringLiteral("取消"), &dialog);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    cancel->setAutoDefault(false);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

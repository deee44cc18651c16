// Prompts: everything a window asks of the user — a file to open, a file to save, a message with
// an icon and buttons, a line of text. Window logic asks through this interface and never opens a
// dialog itself, so tests answer in the user's place (QtPrompts is the real one).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

enum class PromptIcon { none, information, warning, error, question };
enum class PromptButtons { ok, ok_cancel, yes_no, yes_no_cancel };
enum class PromptAnswer { ok, cancel, yes, no };

// A file dialog's settings as the forms give them.
struct FileRequest {
    QString title;              // empty: the dialog's own
    QString filter;             // "description|pattern|description|pattern", the first preselected
    QString default_extension;  // added to a typed name without one ("*.xls", ".xls" or "xls")
    QString directory;          // the folder the dialog starts in; empty: the dialog's choice
    QString file_name;          // the name it proposes (in `directory`); empty: none
    QStringList hidden_names;   // files it never lists, such as a program's working files
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // The chosen path, or nothing when the user cancels.
    virtual std::optional<QString> open_file(QWidget* parent, const FileRequest& request) = 0;
    virtual std::optional<QString> save_file(QWidget* parent, const FileRequest& request) = 0;
    // Shows the text and returns the button pressed; closing the box answers cancel (no for
    // yes_no, ok for ok).
    virtual PromptAnswer message(QWidget* parent, const QString& text, PromptIcon icon,
                                 PromptButtons buttons) = 0;
    // The same box under a title of its own (a dialog's caption); an empty title is message's.
    virtual PromptAnswer titled_message(QWidget* parent, const QString& title, const QString& text,
                                        PromptIcon icon, PromptButtons buttons) {
        (void)title;
        return message(parent, text, icon, buttons);
    }
    // The text typed, or nothing when the user cancels.
    virtual std::optional<QString> input(QWidget* parent, const QString& caption,
                                         const QString& prompt, const QString& value) = 0;
    // A password typed into a box that shows no characters, or nothing when the user cancels.
    virtual std::optional<QString> password(QWidget* parent, const QString& caption,
                                            const QString& prompt) = 0;

    // A plain message with an OK button.
    void show_message(QWidget* parent, const QString& text) {
        message(parent, text, PromptIcon::none, PromptButtons::ok);
    }
};

// The Qt name filters of a "description|pattern|..." filter: "excel2003 (*.xls)" and so on.
// A description without its pattern is kept as it is.
QStringList qt_name_filters(const QString& filter);
// The suffix a dialog appends to a typed name: "*.xls", ".xls" and "xls" all give "xls"; a
// wildcard extension ("*.*", "*") gives none.
QString default_suffix(const QString& extension);

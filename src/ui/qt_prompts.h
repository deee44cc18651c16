// QtPrompts: the Prompts of a running program, answered by Qt's file dialogs, message boxes and
// input dialog.
#pragma once

#include <memory>

#include "ui/prompts.h"

class QFileDialog;
class QInputDialog;

class QtPrompts final : public Prompts {
public:
    std::optional<QString> open_file(QWidget* parent, const FileRequest& request) override;
    std::optional<QString> save_file(QWidget* parent, const FileRequest& request) override;
    PromptAnswer message(QWidget* parent, const QString& text, PromptIcon icon,
                         PromptButtons buttons) override;
    PromptAnswer titled_message(QWidget* parent, const QString& title, const QString& text,
                                PromptIcon icon, PromptButtons buttons) override;
    std::optional<QString> input(QWidget* parent, const QString& caption, const QString& prompt,
                                 const QString& value) override;
    std::optional<QString> password(QWidget* parent, const QString& caption,
                                    const QString& prompt) override;
};

// The dialogs QtPrompts runs, made but not yet shown (tests look at them as they are).
std::unique_ptr<QFileDialog> make_file_dialog(QWidget* parent, const FileRequest& request,
                                              bool save);
std::unique_ptr<QInputDialog> make_password_dialog(QWidget* parent, const QString& caption,
                                                   const QString& prompt);

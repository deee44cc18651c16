// QtPrompts: the Prompts of a running program, answered by Qt's file dialogs, message boxes and
// input dialog.
#pragma once

#include "ui/prompts.h"

class QtPrompts final : public Prompts {
public:
    std::optional<QString> open_file(QWidget* parent, const FileRequest& request) override;
    std::optional<QString> save_file(QWidget* parent, const FileRequest& request) override;
    PromptAnswer message(QWidget* parent, const QString& text, PromptIcon icon,
                         PromptButtons buttons) override;
    std::optional<QString> input(QWidget* parent, const QString& caption, const QString& prompt,
                                 const QString& value) override;
};

// Prompts answered by a test: each dialog takes the next answer the test queued and is recorded
// with what it was asked. A dialog nobody scripted fails the test and is cancelled; after many of
// them the prompts throw, so that a window asking again and again ends its flow.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "ui/prompts.h"

struct AskedPassword {
    QString caption;
    QString prompt;
};

struct AskedMessage {
    QString text;
    PromptIcon icon = PromptIcon::none;
    PromptButtons buttons = PromptButtons::ok;
    QString title;  // empty: the program's name
};

struct AskedInput {
    QString caption;
    QString prompt;
    QString value;
};

class ScriptedPrompts final : public Prompts {
public:
    std::deque<std::optional<QString>> open_answers;
    std::deque<std::optional<QString>> save_answers;
    std::deque<PromptAnswer> message_answers;  // plain OK boxes need none
    std::deque<std::optional<QString>> password_answers;
    std::deque<std::optional<QString>> input_answers;
    std::vector<FileRequest> open_requests;
    std::vector<FileRequest> save_requests;
    std::vector<AskedMessage> messages;
    std::vector<AskedPassword> password_requests;
    std::vector<AskedInput> input_requests;
    // Called with each password question before it is answered (a test may look at the window).
    std::function<void(const AskedPassword&)> on_password;
    // Called with each message before it is answered.
    std::function<void(const AskedMessage&)> on_message;

    std::optional<QString> open_file(QWidget*, const FileRequest& request) override {
        open_requests.push_back(request);
        return next(open_answers, "open dialog");
    }
    std::optional<QString> save_file(QWidget*, const FileRequest& request) override {
        save_requests.push_back(request);
        return next(save_answers, "save dialog");
    }
    PromptAnswer message(QWidget* parent, const QString& text, PromptIcon icon,
                         PromptButtons buttons) override {
        return titled_message(parent, QString(), text, icon, buttons);
    }
    PromptAnswer titled_message(QWidget*, const QString& title, const QString& text,
                                PromptIcon icon, PromptButtons buttons) override {
        messages.push_back({text, icon, buttons, title});
        if (on_message) on_message(messages.back());
        if (buttons == PromptButtons::ok) return PromptAnswer::ok;
        if (message_answers.empty()) {
            ADD_FAILURE() << "unscripted question: " << text.toStdString();
            give_up();
            return PromptAnswer::cancel;
        }
        const PromptAnswer answer = message_answers.front();
        message_answers.pop_front();
        return answer;
    }
    std::optional<QString> input(QWidget*, const QString& caption, const QString& prompt,
                                 const QString& value) override {
        input_requests.push_back({caption, prompt, value});
        return next(input_answers, "input box");
    }

    std::optional<QString> password(QWidget*, const QString& caption,
                                    const QString& prompt) override {
        password_requests.push_back({caption, prompt});
        if (on_password) on_password(password_requests.back());
        return next(password_answers, "password box");
    }

    // The texts of the messages shown so far.
    std::vector<QString> message_texts() const {
        std::vector<QString> texts;
        for (const auto& m : messages)
            texts.push_back(m.text);
        return texts;
    }

private:
    void give_up() {
        if (++unscripted_ >= 20) throw std::runtime_error("the test scripted no more answers");
    }
    std::optional<QString> next(std::deque<std::optional<QString>>& answers, const char* what) {
        if (answers.empty()) {
            ADD_FAILURE() << "unscripted " << what;
            give_up();
            return std::nullopt;
        }
        // Built from the text rather than copied whole: GCC 12 at -O3 takes a copied optional
        // QString for one that may be used uninitialised.
        const bool given = answers.front().has_value();
        const QString text = given ? *answers.front() : QString();
        answers.pop_front();
        if (!given) return std::nullopt;
        return text;
    }

    int unscripted_ = 0;
};

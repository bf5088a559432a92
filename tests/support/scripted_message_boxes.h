// Plays the user at the message boxes: records every message a program shows and gives the
// answers a test chose, in order. A message that no answer was given for fails the test and is
// answered with its box's last button (Cancel, No or OK), as when the box is closed.
#pragma once

#include "message_box.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace pixavo::testing {

class ScriptedMessageBoxes final : public MessageBoxes {
public:
    struct Shown {
        Message message;
        QWidget* owner = nullptr;
    };

    explicit ScriptedMessageBoxes(std::vector<MessageAnswer> answers = {})
        : answers(std::move(answers)) {}

    void answer_next(std::vector<MessageAnswer> more) {
        answers.insert(answers.end(), more.begin(), more.end());
    }

    MessageAnswer show(QWidget* owner, const Message& message) override {
        shown.push_back({message, owner});
        if (next < answers.size()) {
            return answers[next++];
        }
        if (message.buttons == MessageButtons::ok) {
            return MessageAnswer::ok; // an OK box has nothing to choose
        }
        ADD_FAILURE() << "unexpected question: " << message.text.toStdString();
        return message.buttons == MessageButtons::yes_no ? MessageAnswer::no
                                                         : MessageAnswer::cancel;
    }

    std::vector<Shown> shown;

private:
    std::vector<MessageAnswer> answers;
    std::size_t next = 0;
};

} // namespace pixavo::testing

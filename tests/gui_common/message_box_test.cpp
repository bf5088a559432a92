// The real message boxes: what the user sees for each kind of message and what each button
// answers.
#include "message_box.h"

#include "modal_answerer.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

namespace pixavo {
namespace {

using testing::ModalAnswerer;

// The first fields say what is asked for, the `shown` ones what Qt's box must look like, and the
// last two what the user does and what comes back.
struct BoxCase {
    const char* name;
    MessageIcon icon;
    MessageButtons buttons;
    QMessageBox::Icon shownIcon;
    QMessageBox::StandardButtons shownButtons;
    QMessageBox::StandardButton clicked; // NoButton: closed with Escape
    MessageAnswer answer;
};

// Gives failing cases a readable name instead of their bytes.
void PrintTo(const BoxCase& c, std::ostream* out) {
    *out << c.name;
}

class DesktopBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(DesktopBox, ShowsCaptionTextIconAndButtonsAndReturnsTheAnswer) {
    const BoxCase& c = GetParam();
    QWidget owner;
    owner.show();
    // Must be in place before the box is shown, since show() returns only after the box is closed.
    // The checks therefore run while it is open, inside the call.
    ModalAnswerer answerer({[&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), "someBox");
        EXPECT_EQ(box->windowTitle(), "Pixavo_imgmill");
        EXPECT_EQ(box->text(), "First line\n\nSecond line");
        EXPECT_EQ(box->icon(), c.shownIcon);
        EXPECT_EQ(box->standardButtons(), c.shownButtons);
        EXPECT_EQ(box->parentWidget(), &owner);
        if (c.clicked == QMessageBox::NoButton) {
            // Dismisses the box without pressing a button. show() must still return a definite
            // answer: no for a yes/no question, cancel for OK and Cancel.
            box->reject();
        } else {
            box->button(c.clicked)->click();
        }
    }});
    // The last value becomes the box's object name, by which it can be found among the windows.
    const MessageAnswer answer = desktop_message_boxes().show(
        &owner, {"Pixavo_imgmill", "First line\n\nSecond line", c.icon, c.buttons, "someBox"});
    // Shows that the answer came from a box that really opened, exactly once, and is not a value
    // returned without asking.
    EXPECT_EQ(answerer.answered(), 1u);
    EXPECT_EQ(answer, c.answer);
}

// The question and error kinds are each run once per button and once dismissed, so QuestionNo and
// QuestionEscapeIsNo must end in the same answer by different routes. An error is shown with Qt's
// Critical icon.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DesktopBox,
    ::testing::Values(
        BoxCase{"WarningOk", MessageIcon::warning, MessageButtons::ok, QMessageBox::Warning,
                QMessageBox::Ok, QMessageBox::Ok, MessageAnswer::ok},
        BoxCase{"InformationOk", MessageIcon::information, MessageButtons::ok,
                QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok, MessageAnswer::ok},
        BoxCase{"QuestionYes", MessageIcon::question, MessageButtons::yes_no, QMessageBox::Question,
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, MessageAnswer::yes},
        BoxCase{"QuestionNo", MessageIcon::question, MessageButtons::yes_no, QMessageBox::Question,
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No, MessageAnswer::no},
        BoxCase{"QuestionEscapeIsNo", MessageIcon::question, MessageButtons::yes_no,
                QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton,
                MessageAnswer::no},
        BoxCase{"ErrorOk", MessageIcon::error, MessageButtons::ok_cancel, QMessageBox::Critical,
                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, MessageAnswer::ok},
        BoxCase{"ErrorCancel", MessageIcon::error, MessageButtons::ok_cancel, QMessageBox::Critical,
                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, MessageAnswer::cancel},
        BoxCase{"ErrorEscapeIsCancel", MessageIcon::error, MessageButtons::ok_cancel,
                QMessageBox::Critical, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton,
                MessageAnswer::cancel}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pixavo

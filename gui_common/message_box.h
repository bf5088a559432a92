// The suite's message boxes behind one small interface: the programs say what to ask, and tests
// can give the answers without a box on screen.
#pragma once

#include <QString>

class QWidget;

namespace pixavo {

enum class MessageIcon { information, warning, question, error };
enum class MessageButtons { ok, ok_cancel, yes_no };
enum class MessageAnswer { ok, cancel, yes, no };

struct Message {
    QString caption;
    QString text;
    MessageIcon icon = MessageIcon::information;
    MessageButtons buttons = MessageButtons::ok;
    QString objectName; // given to the box, so that tests and tools can find it
    // Whether the box holds up every other window of the program while it is shown; otherwise
    // only its owner's (a box without an owner then holds up no other window).
    bool application_modal = true;
};

// Shows messages and returns the user's answer.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the message modally over `owner` (none: a window of its own) until it is answered.
    // A box closed without a button counts as its last button (Cancel, No or OK).
    virtual MessageAnswer show(QWidget* owner, const Message& message) = 0;
};

// Real QMessageBox windows with the message's caption, text, standard icon and buttons.
class DesktopMessageBoxes final : public MessageBoxes {
public:
    MessageAnswer show(QWidget* owner, const Message& message) override;
};

// One instance for the whole program.
MessageBoxes& desktop_message_boxes();

} // namespace pixavo

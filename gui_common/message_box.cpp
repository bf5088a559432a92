/*
 * Turns a Message into a modal QMessageBox, runs it and translates the button Qt reports back into
 * a MessageAnswer. Icon and buttons go through small mapping switches without a default, whose
 * final return catches a value outside the enum. Callers share one stateless instance.
 */
#include "message_box.h"

#include <QMessageBox>

namespace pixavo {
namespace {

QMessageBox::Icon box_icon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::information:
        return QMessageBox::Information;
    case MessageIcon::warning:
        return QMessageBox::Warning;
    case MessageIcon::question:
        return QMessageBox::Question;
    case MessageIcon::error:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons box_buttons(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::ok:
        return QMessageBox::Ok;
    case MessageButtons::ok_cancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::yes_no:
        return QMessageBox::Yes | QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// The answer of a box closed without one of its buttons.
MessageAnswer closed_answer(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::ok_cancel:
        return MessageAnswer::cancel;
    case MessageButtons::yes_no:
        return MessageAnswer::no;
    case MessageButtons::ok:
        break;
    }
    return MessageAnswer::ok;
}

} // namespace

MessageAnswer DesktopMessageBoxes::show(QWidget* owner, const Message& message) {
    QMessageBox box(box_icon(message.icon), message.caption, message.text,
                    box_buttons(message.buttons), owner);
    box.setObjectName(message.objectName.isEmpty() ? QStringLiteral("messageBox")
                                                   : message.objectName);
    // Must come before exec(), which makes a box application modal only when no modality has been
    // set yet.
    if (!message.application_modal) {
        box.setWindowModality(Qt::WindowModal);
    }
    // Escape then gives Cancel or No. A lone OK button needs no such call, as Qt takes a single
    // button as the escape button.
    if (message.buttons == MessageButtons::ok_cancel) {
        box.setEscapeButton(QMessageBox::Cancel);
    } else if (message.buttons == MessageButtons::yes_no) {
        box.setEscapeButton(QMessageBox::No);
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return MessageAnswer::ok;
    case QMessageBox::Cancel:
        return MessageAnswer::cancel;
    case QMessageBox::Yes:
        return MessageAnswer::yes;
    case QMessageBox::No:
        return MessageAnswer::no;
    // A result that is none of the four buttons gets the answer that agrees to least: a yes_no box
    // gives no.
    default:
        return closed_answer(message.buttons);
    }
}

MessageBoxes& desktop_message_boxes() {
    // Built on the first call and kept until the program exits; callers must not delete it.
    static DesktopMessageBoxes boxes;
    return boxes;
}

} // namespace pixavo

/*
 * Turns what a save has to say into the text, icon, buttons and name of a message box.
 * save_notice_message picks one builder by the notice's kind, and the builders share message(),
 * which adds the caption. Nothing is shown or decided here: the window shows the box and turns the
 * answer into a yes or no for the save. The notice's folder, file and reason are used only by the
 * kinds whose text holds them.
 */
#include "view/save_messages.h"

#include <QString>

namespace pixavo {

namespace save_message {
namespace {

// The name comes before the buttons here, unlike in the braces below, so that the buttons can be
// left out and default to a single OK. Each builder passes a name of its own.
Message message(const QString& text, MessageIcon icon, const QString& name,
                MessageButtons buttons = MessageButtons::ok) {
    return {QStringLiteral("Pixavo_imgmill"), text, icon, buttons, name};
}

Message no_source() {
    return message("Please choose a source folder", MessageIcon::warning, "noSourceMessage");
}
Message no_move_path() {
    return message("Please choose a 'move to' folder", MessageIcon::warning, "noMovePathMessage");
}
// A real question: the window's save view counts Yes as agreement and No as refusal, so the
// buttons must stay a pair with one agreeing answer.
Message create_folder(const std::string& folder) {
    return message(QString::fromStdString(folder) +
                       " does not exists.\n\nDo you want to create it?",
                   MessageIcon::question, "createFolderQuestion", MessageButtons::yes_no);
}
// OK is the agreeing answer here and Cancel the refusing one. With the default buttons the user
// could not turn the deletion down.
Message confirm_delete() {
    return message("You chose to delete the JPEG sources files after conversion.\n\n"
                   "Please confirm your choice.",
                   MessageIcon::error, "confirmDeleteQuestion", MessageButtons::ok_cancel);
}
// Has only the default OK button, so it informs the user and offers no way to decline.
Message scan_without_move() {
    return message("You chose to scan regularly a folder.\n"
                   "But you did not check the 'move to' option.\n\n"
                   "That means that the same files will be converted each time the scan will "
                   "awake.",
                   MessageIcon::warning, "scanWithoutMoveMessage");
}
Message no_scan_delay() {
    return message("Please choose a delay for the scan", MessageIcon::warning,
                   "noScanDelayMessage");
}
Message no_target() {
    return message("Please choose a target folder", MessageIcon::warning, "noTargetMessage");
}
Message bad_size() {
    return message("Please enter a correct size", MessageIcon::warning, "badSizeMessage");
}
Message no_pdf_name() {
    return message("Please enter the name of the PDF file", MessageIcon::error, "noPdfNameMessage");
}
// The range is only worded here, not checked. The field's tooltip in the settings window names the
// same 1 to 100, so a change to the limits has to reach both texts.
Message bad_jpeg_quality() {
    return message("Please enter a JPEG quality from 1 to 100, or leave it empty",
                   MessageIcon::warning, "badJpegQualityMessage");
}
Message bad_webp_quality() {
    return message("Please enter a WebP quality from 1 to 100, or leave it empty",
                   MessageIcon::warning, "badWebpQualityMessage");
}
Message bad_avif_quality() {
    return message("Please enter an AVIF quality from 1 to 100, or leave it empty",
                   MessageIcon::warning, "badAvifQualityMessage");
}
Message bad_heic_quality() {
    return message("Please enter a HEIC quality from 1 to 100, or leave it empty",
                   MessageIcon::warning, "badHeicQualityMessage");
}
// Speeds start at 0, unlike the qualities, so 0 is a value of its own and not a way to say empty.
Message bad_avif_speed() {
    return message("Please enter an AVIF speed from 0 to 9, or leave it empty",
                   MessageIcon::warning, "badAvifSpeedMessage");
}
Message bad_heic_speed() {
    return message("Please enter a HEIC speed from 0 to 9, or leave it empty", MessageIcon::warning,
                   "badHeicSpeedMessage");
}
Message not_written(const std::string& file, const std::string& reason) {
    // Both texts go into one arg call, which replaces the two places in a single pass. With two
    // chained calls, a file named "a%2.ini" would have its own "%2" replaced by the reason.
    return message(QString("The settings could not be saved in %1:\n%2")
                       .arg(QString::fromStdString(file), QString::fromStdString(reason)),
                   MessageIcon::error, "notWrittenMessage");
}
} // namespace

// Stands outside the unnamed namespace because the window calls it directly, when it opens and at
// each attempt to save, without any notice.
Message refused(const std::string& refusal) {
    return message(QString::fromStdString(refusal), MessageIcon::error, "settingsRefusedMessage");
}

} // namespace save_message

Message save_notice_message(const SaveNotice& notice) {
    // There is no default case, so a compiler that checks switches over enumerations can point out
    // a kind added later without a message.
    switch (notice.kind) {
    case SaveNoticeKind::no_source:
        return save_message::no_source();
    case SaveNoticeKind::no_move_path:
        return save_message::no_move_path();
    case SaveNoticeKind::create_folder:
        return save_message::create_folder(notice.folder);
    case SaveNoticeKind::confirm_delete:
        return save_message::confirm_delete();
    case SaveNoticeKind::scan_without_move:
        return save_message::scan_without_move();
    case SaveNoticeKind::no_scan_delay:
        return save_message::no_scan_delay();
    case SaveNoticeKind::no_target:
        return save_message::no_target();
    case SaveNoticeKind::bad_size:
        return save_message::bad_size();
    case SaveNoticeKind::no_pdf_name:
        return save_message::no_pdf_name();
    case SaveNoticeKind::bad_jpeg_quality:
        return save_message::bad_jpeg_quality();
    case SaveNoticeKind::bad_webp_quality:
        return save_message::bad_webp_quality();
    case SaveNoticeKind::bad_avif_quality:
        return save_message::bad_avif_quality();
    case SaveNoticeKind::bad_heic_quality:
        return save_message::bad_heic_quality();
    case SaveNoticeKind::bad_avif_speed:
        return save_message::bad_avif_speed();
    case SaveNoticeKind::bad_heic_speed:
        return save_message::bad_heic_speed();
    case SaveNoticeKind::not_written:
        return save_message::not_written(notice.file, notice.reason);
    }
    // Every case above returns, so only a value without a case gets here. It is reported as a
    // failed save rather than leaving the function without a result.
    return save_message::not_written(notice.file, notice.reason);
}

} // namespace pixavo

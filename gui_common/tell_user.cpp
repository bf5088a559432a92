/*
 * Opens a window system just long enough to put one message in a box, and falls back to a line on
 * standard error when nobody could see that box.
 */
#include "tell_user.h"

#include "display_platforms.h"
#include "message_box.h"
#include "window_system.h"

#include <QGuiApplication>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <string>

namespace pixavo {
namespace {

QString to_qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void write_to_standard_error(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace

void tell_user(std::string_view message) {
    std::string program = program_invocation_short_name;
    char* arguments[] = {program.data(), nullptr};
    const WindowSystem windows(1, arguments);
    // The state is tested first because without a display there is no application to name a
    // platform. The name is tested too, since a headless platform chosen with QT_QPA_PLATFORM also
    // counts as shown.
    if (windows.state() == WindowSystem::State::shown &&
        !is_headless_platform(QGuiApplication::platformName().toStdString())) {
        desktop_message_boxes().show(nullptr,
                                     {to_qstring(message_caption), to_qstring(message),
                                      MessageIcon::warning, MessageButtons::ok, "userMessage"});
        return;
    }
    write_to_standard_error(message);
}

} // namespace pixavo

/*
 * Picks display platforms from the environment, starts a short-lived QApplication on them and
 * shows the message in a box. With no display configured, or only an invisible platform reached,
 * the text goes to standard error instead. The environment is read before Qt starts, because the
 * platform list has to be among the application's arguments.
 */
#include "message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pixavo {
namespace {

std::string environment_value(const char* name) {
    // getenv() gives null for an unset variable, and a std::string must not be built from null.
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

QString to_qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void write_to_standard_error(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace

DisplayEnvironment DisplayEnvironment::current() {
    return {environment_value("DISPLAY"), environment_value("WAYLAND_DISPLAY"),
            environment_value("QT_QPA_PLATFORM")};
}

// A set QT_QPA_PLATFORM replaces the guesses: "minimal" gives "minimal;offscreen". Without it,
// DISPLAY and WAYLAND_DISPLAY both set give "xcb;wayland;offscreen".
std::optional<std::string> platforms_to_try(const DisplayEnvironment& environment) {
    std::string platforms;
    if (!environment.qpa_platform.empty()) {
        platforms = environment.qpa_platform + ";";
    } else {
        if (!environment.display.empty()) {
            platforms += "xcb;";
        }
        if (!environment.wayland_display.empty()) {
            platforms += "wayland;";
        }
    }
    if (platforms.empty()) {
        return std::nullopt;
    }
    return platforms + "offscreen";
}

bool is_headless_platform(std::string_view platform_name) {
    return platform_name == "offscreen" || platform_name == "minimal";
}

void show_message_box(const QString& text) {
    QMessageBox box(QMessageBox::Warning, to_qstring(message_caption), text, QMessageBox::Ok);
    box.exec();
}

void tell_user(std::string_view message) {
    if (const auto platforms = platforms_to_try(DisplayEnvironment::current())) {
        std::string program = "stopper";
        std::string option = "-platform";
        std::string list = *platforms;
        // QApplication keeps using count and this array, so both, and the strings behind them, are
        // declared before it and outlive it. The closing null is not counted.
        std::vector<char*> arguments{program.data(), option.data(), list.data(), nullptr};
        int count = 3;
        QApplication application(count, arguments.data());
        // Which platform of the list was reached is known only once the application exists.
        if (!is_headless_platform(QGuiApplication::platformName().toStdString())) {
            show_message_box(to_qstring(message));
            return;
        }
    }
    write_to_standard_error(message);
}

} // namespace pixavo

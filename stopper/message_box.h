// How the stopper tells the user its message: in a message box when a display can be reached,
// on standard error otherwise.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class QString;

namespace pixavo {

inline constexpr std::string_view message_caption = "Pixavo_imgmill";

// The environment variables that say which display to use; an unset variable is empty.
struct DisplayEnvironment {
    std::string display;         // DISPLAY
    std::string wayland_display; // WAYLAND_DISPLAY
    std::string qpa_platform;    // QT_QPA_PLATFORM

    static DisplayEnvironment current();
};

// The Qt platforms to try, in order, as one ';'-separated list. The list always ends with the
// offscreen platform, so a display that cannot be reached makes Qt fall back to it instead of
// aborting the program. None when no display is configured at all.
std::optional<std::string> platforms_to_try(const DisplayEnvironment& environment);

// True for Qt platforms on which nobody could see or answer a message box.
bool is_headless_platform(std::string_view platform_name);

// Shows the warning box with the caption, the text and one OK button and waits until it is
// closed. Needs a QApplication.
void show_message_box(const QString& text);

// Shows the message in a box when a display can be reached, else writes it to standard error.
// Creates the QApplication this needs and destroys it before returning.
void tell_user(std::string_view message);

} // namespace pixavo

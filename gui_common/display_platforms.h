// Which Qt platform a windowed program should use, from the display environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pixavo {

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

// True for Qt platforms on which nobody could see or answer a window.
bool is_headless_platform(std::string_view platform_name);

} // namespace pixavo

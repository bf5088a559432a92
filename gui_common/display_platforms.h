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

// What a windowed program says on standard error, and the exit code it ends with, when it has no
// display to show its windows on (refuse_without_display, window_system.h).
struct DisplayRefusal {
    const char* no_display;  // the environment names no display
    const char* unreachable; // the display named cannot be reached
    int exit_code;
};

} // namespace pixavo

/*
 * Turns the display environment into Qt's platform list and recognises the platforms that show no
 * window.
 */
#include "display_platforms.h"

#include <cstdlib>

namespace pixavo {
namespace {

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

DisplayEnvironment DisplayEnvironment::current() {
    return {environment_value("DISPLAY"), environment_value("WAYLAND_DISPLAY"),
            environment_value("QT_QPA_PLATFORM")};
}

std::optional<std::string> platforms_to_try(const DisplayEnvironment& environment) {
    std::string platforms;
    if (!environment.qpa_platform.empty()) {
        // A platform named here wins outright: "wayland" gives "wayland;offscreen" even when
        // DISPLAY is set. Otherwise both displays set give "xcb;wayland;offscreen", X11 first.
        platforms = environment.qpa_platform + ";";
    } else {
        if (!environment.display.empty()) {
            platforms += "xcb;";
        }
        if (!environment.wayland_display.empty()) {
            platforms += "wayland;";
        }
    }
    // Tested before "offscreen" is appended, since afterwards the list could not be empty.
    if (platforms.empty()) {
        return std::nullopt;
    }
    return platforms + "offscreen";
}

bool is_headless_platform(std::string_view platform_name) {
    return platform_name == "offscreen" || platform_name == "minimal";
}

} // namespace pixavo

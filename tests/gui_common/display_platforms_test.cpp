// The choice of Qt platforms from the display environment.
#include "display_platforms.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace pixavo {
namespace {

// The environment's values are, in order, the X display, the Wayland display and a platform chosen
// by name. No value in `platforms` means there is nothing to try.
struct PlatformCase {
    const char* name;
    DisplayEnvironment environment;
    std::optional<std::string> platforms;
};

// Found by GoogleTest through the namespace; without it a failing case would be printed as raw
// bytes.
void PrintTo(const PlatformCase& c, std::ostream* out) {
    *out << c.name;
}

class PlatformChoice : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(PlatformChoice, FollowsTheDisplayEnvironment) {
    EXPECT_EQ(platforms_to_try(GetParam().environment), GetParam().platforms);
}

// Qt tries the listed platforms from left to right, and offscreen comes last in every list. A
// chosen platform replaces those derived from the displays: ":0" with "vnc" gives "vnc;offscreen",
// without xcb.
INSTANTIATE_TEST_SUITE_P(
    Environment, PlatformChoice,
    ::testing::Values(PlatformCase{"NoDisplay", {"", "", ""}, std::nullopt},
                      PlatformCase{"X11", {":0", "", ""}, "xcb;offscreen"},
                      PlatformCase{"Wayland", {"", "wayland-0", ""}, "wayland;offscreen"},
                      PlatformCase{"Both", {":0", "wayland-0", ""}, "xcb;wayland;offscreen"},
                      PlatformCase{"ChosenPlatform", {":0", "", "vnc"}, "vnc;offscreen"},
                      PlatformCase{"ChosenWithoutDisplay", {"", "", "xcb"}, "xcb;offscreen"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeadlessPlatform, IsOneWithoutAScreen) {
    EXPECT_TRUE(is_headless_platform("offscreen"));
    EXPECT_TRUE(is_headless_platform("minimal"));
    EXPECT_FALSE(is_headless_platform("xcb"));
    EXPECT_FALSE(is_headless_platform("wayland"));
}

} // namespace
} // namespace pixavo

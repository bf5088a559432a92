// The stopper's message box, shown in this process on the offscreen platform, and the choice of
// Qt platforms from the display environment.
#include "message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <optional>
#include <ostream>
#include <string>

namespace pixavo {
namespace {

// Checks three functions behind the stopper's message box: the platform list for a display
// environment, the test for a platform without a screen, and the box itself. Showing the box
// blocks the caller, so show_and_close starts a timer first; its callback finds the box, copies
// what it shows into a SeenBox and closes it. The test then compares that copy, after creating the
// one QApplication on which all of this depends.
struct PlatformCase {
    const char* name;
    DisplayEnvironment environment;
    std::optional<std::string> platforms;
};

void PrintTo(const PlatformCase& c, std::ostream* out) {
    *out << c.name;
}

class PlatformChoice : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(PlatformChoice, FollowsTheDisplayEnvironment) {
    EXPECT_EQ(platforms_to_try(GetParam().environment), GetParam().platforms);
}

// A chosen platform replaces those derived from the displays, so {":0", "", "vnc"} gives
// "vnc;offscreen" without xcb. Each list ends with offscreen as the fallback, while no display and
// no choice gives no list at all.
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

struct SeenBox {
    bool shown = false;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Shows the box, reads it once it is on screen and closes it with its OK button.
SeenBox show_and_close(const QString& text) {
    SeenBox seen;
    QTimer poll;
    int ticks = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible()) {
                // Stopped before the click, so that no later tick looks at the box again while it
                // closes.
                poll.stop();
                seen = {true, box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
                if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                    ok->click();
                } else {
                    box->close();
                }
                return;
            }
        }
        // At 10 ms a tick, the 1001st tick gives up after about ten seconds and leaves seen.shown
        // false.
        if (++ticks > 1000) { // guards against a box that never shows up
            poll.stop();
            QApplication::closeAllWindows();
        }
    });
    // Has to start before the next call, which returns only once the box is closed; the box's
    // event loop delivers the ticks.
    poll.start(10);
    show_message_box(text);
    return seen;
}

TEST(MessageBox, IsAWarningWithCaptionTextAndOkButton) {
    // Qt reads this variable while the QApplication is constructed, so it must be set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "stopper_tests";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    for (const QString& text :
         {QStringLiteral("No process found..."), QStringLiteral("Cannot kill the process...")}) {
        SCOPED_TRACE(text.toStdString());
        const SeenBox seen = show_and_close(text);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.caption, QStringLiteral("Pixavo_imgmill"));
        EXPECT_EQ(seen.text, text);
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
        EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
}

} // namespace
} // namespace pixavo

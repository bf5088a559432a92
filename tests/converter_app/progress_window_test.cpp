/*
 * Drives a ProgressWindow directly, with no job behind it, and checks the arithmetic of
 * centred_position on plain rectangles. The tests reach the widgets by object name through
 * child(), so those names must stay in step with the window. Signals are recorded by a QSignalSpy
 * created before the calls it has to catch. Because the window refuses an ordinary close, the
 * tests that show it end by calling closeWindow().
 */
#include "progress_window.h"
#include "window_centring.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace pixavo {
namespace {

// EXPECT is used because a fatal assertion cannot stand in a function that returns a value. The
// name goes into the message, as callers use the result at once.
template <typename T> T* child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(ProgressWindow, ShowsItsTextsAndAnEmptyBar) {
    ProgressWindow window;
    EXPECT_EQ(window.windowTitle(), "Pixavo_imgmill");
    EXPECT_EQ(child<QLabel>(window, "headingLabel")->text(), "Converting...");
    EXPECT_EQ(child<QLabel>(window, "fileLabel")->text(), "");
    EXPECT_EQ(child<QLabel>(window, "statusLabel")->text(), "");
    const auto* bar = child<QProgressBar>(window, "progressBar");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);

    window.showFile("/pictures/holiday/beach.jpg");
    window.setStatus("Writing...");
    window.setBar(90);
    EXPECT_EQ(child<QLabel>(window, "fileLabel")->text(), "/pictures/holiday/beach.jpg");
    EXPECT_EQ(child<QLabel>(window, "statusLabel")->text(), "Writing...");
    EXPECT_EQ(bar->value(), 90);
}

TEST(ProgressWindow, IsAModelessToolWindowWithoutCloseButton) {
    ProgressWindow window;
    // windowType() yields only the type bits of the flags, so the hints need checks of their own
    // below.
    EXPECT_EQ(window.windowType(), Qt::Tool);
    const Qt::WindowFlags flags = window.windowFlags();
    // This hint turns off Qt's default title bar hints, which leaves only those set explicitly.
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(window.isModal());
}

// Below the stage of the file: how far the job has come, on a bar of its own, and Cancel.
TEST(ProgressWindow, ShowsTheJobsCountOnABarOfItsOwnAndOffersCancel) {
    ProgressWindow window;
    EXPECT_EQ(child<QLabel>(window, "jobCountLabel")->text(), "");
    const auto* jobBar = child<QProgressBar>(window, "jobBar");
    EXPECT_EQ(jobBar->value(), 0);
    const auto* cancel = child<QPushButton>(window, "cancelButton");
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_TRUE(window.cancelOffered());

    // The text and the numbers are separate arguments: 12 becomes the bar's position and 300 its
    // maximum.
    window.setJobCount("12 of 300", 12, 300);
    EXPECT_EQ(window.jobCountText(), "12 of 300");
    EXPECT_EQ(jobBar->maximum(), 300);
    EXPECT_EQ(window.jobBarPosition(), 12);
    EXPECT_EQ(child<QProgressBar>(window, "progressBar")->maximum(), 100) << "the stage bar stays";
}

// Cancel, Escape and the close request ask for the stop once; only the job closes the window.
TEST(ProgressWindow, OnlyTheJobClosesItAndCancelAsksOnce) {
    ProgressWindow window;
    QSignalSpy cancels(&window, &ProgressWindow::cancelRequested);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // close() returns false when the window ignores the close event; the refused request counts as
    // the one cancel.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(cancels.count(), 1);
    EXPECT_FALSE(window.cancelOffered());
    // Escape and the button come after the request was made, so the count must stay at 1 and the
    // window must stay up.
    QTest::keyClick(&window, Qt::Key_Escape);
    child<QPushButton>(window, "cancelButton")->click();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(cancels.count(), 1);

    window.closeWindow();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), 1);
}

TEST(ProgressWindow, ReportsEveryChangeEvenARepeatedOne) {
    ProgressWindow window;
    QSignalSpy files(&window, &ProgressWindow::fileShown);
    QSignalSpy statuses(&window, &ProgressWindow::statusChanged);
    QSignalSpy bars(&window, &ProgressWindow::barChanged);

    window.showFile("/a.jpg");
    window.setStatus("Reading options...");
    window.setBar(95);
    // The repeat must be reported too: the conversion test of the job window expects two "bar 95"
    // entries in a row.
    window.setBar(95);

    // Fatal, because at(0) on an empty spy would be out of range.
    ASSERT_EQ(files.count(), 1);
    EXPECT_EQ(files.at(0).at(0).toString(), "/a.jpg");
    ASSERT_EQ(statuses.count(), 1);
    EXPECT_EQ(statuses.at(0).at(0).toString(), "Reading options...");
    ASSERT_EQ(bars.count(), 2);
    EXPECT_EQ(bars.at(0).at(0).toInt(), 95);
    EXPECT_EQ(bars.at(1).at(0).toInt(), 95);
}

TEST(ProgressWindow, IsCentredOnItsScreenWhenShownAndALongPathDoesNotWidenIt) {
    ProgressWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QRect screen = window.screen()->geometry();
    const QRect frame = window.frameGeometry();
    // The frame is centred, title bar included, on the full screen area rather than on the part
    // free of panels.
    EXPECT_EQ(frame.left(), screen.left() + (screen.width() - frame.width()) / 2);
    EXPECT_EQ(frame.top(), screen.top() + (screen.height() - frame.height()) / 2);

    const int width = window.width();
    window.showFile("/" + QString("very long folder name/").repeated(50) + "picture.jpg");
    // Delivers pending layout requests first; otherwise the width could be read before the layout
    // has reacted to the path of over 1100 characters.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window.width(), width);
    window.closeWindow();
}

struct CentringCase {
    const char* name;
    QRect screen;
    QSize window;
    QPoint expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CentringCase. Without it a failure would print the raw bytes of the case.
void PrintTo(const CentringCase& c, std::ostream* out) {
    *out << c.name;
}

class Centring : public ::testing::TestWithParam<CentringCase> {};

TEST_P(Centring, HalvesTheDifferenceTowardZero) {
    const CentringCase& c = GetParam();
    // The offset is the screen's corner plus half the difference. OddDifferences: 1024 - 101 = 923
    // gives 461. LargerThanTheScreen: 800 - 1001 = -201 gives -100 and 600 - 603 = -3 gives -1,
    // where rounding down would give -101 and -2. SecondScreen: 1920 + 1080 / 2 = 2460.
    EXPECT_EQ(centred_position(c.screen, c.window), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    ProgressWindow, Centring,
    ::testing::Values(
        // Even differences.
        CentringCase{"EvenDifferences", QRect(0, 0, 800, 600), QSize(300, 100), QPoint(250, 250)},
        // Odd differences lose their half pixel.
        CentringCase{"OddDifferences", QRect(0, 0, 1024, 768), QSize(101, 51), QPoint(461, 358)},
        // Larger than the screen: negative halves round toward zero, not down.
        CentringCase{"LargerThanTheScreen", QRect(0, 0, 800, 600), QSize(1001, 603),
                     QPoint(-100, -1)},
        // A second screen to the right of the first.
        CentringCase{"SecondScreen", QRect(1920, 0, 1280, 1024), QSize(200, 100),
                     QPoint(2460, 462)}),
    [](const ::testing::TestParamInfo<CentringCase>& info) {
        // Becomes part of the test's name, so each case name must be unique and free of spaces and
        // punctuation.
        return std::string(info.param.name);
    });

} // namespace
} // namespace pixavo

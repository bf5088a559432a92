// The window's help, release notes and last log, and the file selection dialog's files and help,
// opened with the real xdg-open on a desktop of the test's own: what the desktop shows, the window
// leaves to it; what it cannot show, the window shows in its own viewers.
#include "picker_fixture.h"

#include "help_viewer.h"
#include "log_viewer.h"
#include "qt_messages.h"
#include "test_desktop.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QPointer>
#include <QProcess>

#include <functional>
#include <string>

namespace pixavo::testing {
namespace {

// An upper bound only: the waits return as soon as their condition holds, so just a failing test
// takes this long.
constexpr int generous_ms = 60000;

// Waits until every opening `owner` started has ended and its outcome has been acted on.
void wait_for_openings(QObject& owner) {
    // An opening counts as running while its QProcess is still among the owner's children, so the
    // list empties only once each process object has been deleted.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return owner.findChildren<QProcess*>().isEmpty(); }, generous_ms))
        << "the openings end";
    // One more round of events lets work queued by the last ending run before the caller looks for
    // viewers.
    QCoreApplication::processEvents();
}

// One command that opens a file: the test writes the content, runs the command and compares either
// the desktop's record or the viewer's text.
struct CommandCase {
    const char* name;
    bool inTemp; // the file is in the private temporary folder, else beside the programs
    const char* file;
    const char* content;
    std::function<void(WindowTest&)> command;
    const char* shown; // the viewer's text, without surrounding blanks
    // Selects the viewer class the test insists on: HelpViewer when true, LogViewer when false.
    bool html;
};

// GoogleTest finds this overload by argument type and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.name;
}

class RealDesktopCommand : public WindowTest, public ::testing::WithParamInterface<CommandCase> {};

// The same window runs the command twice, first on a desktop that succeeds and then on one that
// fails, so the second viewer cannot be a leftover of the first run.
TEST_P(RealDesktopCommand, ShowsInTheOwnViewerWhatTheDesktopCannot) {
    const CommandCase& c = GetParam();
    const fs::path file = (c.inTemp ? temp() : install()) / c.file;
    write_file(file, c.content);
    open(desktop_opener());
    show();

    {
        // The block ends this desktop before the failing one is built, so the two never exist
        // together.
        TestDesktop desktop(TestDesktop::Program::succeeding);
        c.command(*this);
        wait_for_openings(*window);
        // The whole record is compared, so opening the file twice would fail as well as opening
        // the wrong one.
        EXPECT_EQ(read_file(desktop.opened_record()), file.string() + "\n");
        EXPECT_TRUE(window->findChildren<QDialog*>().isEmpty()) << "the desktop showed it";
    }

    TestDesktop desktop(TestDesktop::Program::failing);
    // Proves the premise first: the real xdg-open does report failure for this file here.
    // Otherwise a missing viewer could not be told from a desktop that had shown the file.
    EXPECT_NE(TestDesktop::xdg_open_exit_code(
                  QUrl::fromLocalFile(QString::fromStdString(file.string())).toString()),
              0);
    c.command(*this);
    wait_for_openings(*window);
    const QList<QDialog*> viewers = window->findChildren<QDialog*>();
    ASSERT_EQ(viewers.size(), 1);
    // A QPointer turns null when the dialog is deleted, which the last wait relies on; a plain
    // pointer would dangle.
    QPointer<QDialog> viewer = viewers[0];
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_FALSE(viewer->isModal());
    if (c.html) {
        ASSERT_NE(qobject_cast<HelpViewer*>(viewer), nullptr);
        EXPECT_EQ(qobject_cast<HelpViewer*>(viewer)->text().trimmed().toStdString(), c.shown);
    } else {
        ASSERT_NE(qobject_cast<LogViewer*>(viewer), nullptr);
        EXPECT_EQ(qobject_cast<LogViewer*>(viewer)->text().trimmed().toStdString(), c.shown);
    }
    EXPECT_TRUE(boxes.shown.empty());
    // Closing must delete the viewer and not merely hide it, or each use would leave another
    // dialog under the window.
    viewer->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Close)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer.isNull(); }, generous_ms)) << "deleted";
}

INSTANTIATE_TEST_SUITE_P(
    Window, RealDesktopCommand,
    ::testing::Values(
        CommandCase{"HelpButton", false, "Pixavoe_imgmill.html",
                    "<!DOCTYPE html>\n<html><body><h1>Pixavo_imgmill</h1>"
                    "<p>Converts JPEG files.</p></body></html>\n",
                    [](WindowTest& t) { t.button("helpButton")->click(); },
                    "Pixavo_imgmill\nConverts JPEG files.", true},
        CommandCase{"WhatsNewMenu", false, "whatsnew.txt", "Version 1.06\r\n- news\r\n",
                    [](WindowTest& t) { t.find<QAction>("whatsNewAction")->trigger(); },
                    "Version 1.06\n- news", false},
        CommandCase{"LastLogButton", true, "pixavo_imgmill.log", "###\r\nconverted files: 3\r\n",
                    [](WindowTest& t) { t.button("lastLogButton")->click(); },
                    "###\nconverted files: 3", false}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST_F(WindowTest, ClosingTheWindowWhileTheDesktopShowsTheHelpLeavesTheHelpOpen) {
    write_file(install() / "Pixavoe_imgmill.html",
               "<!DOCTYPE html>\n<html><body><p>help</p></body></html>\n");
    TestDesktop desktop(TestDesktop::Program::lingering);
    open(desktop_opener());
    button("helpButton")->click();
    // The window may only go once the desktop's program is really running; destroyed earlier, it
    // would have nothing to leave open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.lingering_pid().has_value(); }, generous_ms));
    {
        // Qt warns when a QProcess is destroyed while its process runs, and kills that process.
        // Messages are therefore collected around the destruction, and the program is checked to
        // be alive afterwards.
        QtMessages messages;
        window.reset();
        EXPECT_TRUE(messages.containing("QProcess").empty())
            << messages.containing("QProcess").front().toStdString();
    }
    EXPECT_TRUE(desktop.lingering_alive());
}

class RealDesktopPicker : public PickerTest {
public:
    fs::path src() const { return dir / "src"; }
};

TEST_F(RealDesktopPicker, DoubleClickOpensTheFileAndHelpShowsContext100WhereTheDesktopCannot) {
    fs::create_directories(src());
    fs::copy_file(PIXAVO_SAMPLE_JPEG, src() / "b.jpg");
    // Two levels up from the sample, then into "data": a sample at a/b/c.jpg leads to a/data.
    const fs::path shipped =
        fs::path(PIXAVO_SAMPLE_JPEG).parent_path().parent_path() / "data" / "Pixavoe_imgmill.html";
    fs::copy_file(shipped, install() / "Pixavoe_imgmill.html");
    open(desktop_opener());
    show();
    ASSERT_TRUE(pick(src(), false));

    {
        TestDesktop desktop(TestDesktop::Program::succeeding);
        QTreeWidgetItem* b = row_of(src() / "b.jpg");
        ASSERT_NE(b, nullptr);
        list()->setCurrentItem(b);
        // visualItemRect answers in viewport coordinates, so the mouse events go to the viewport
        // and not to the list itself.
        const QPoint cell = list()->visualItemRect(b).center();
        QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, cell);
        // Here the dialog owns the openings, so waiting on the window's own commands would not be
        // the point.
        wait_for_openings(*dialog);
        EXPECT_EQ(read_file(desktop.opened_record()), (src() / "b.jpg").string() + "\n");
        EXPECT_TRUE(dialog->findChildren<QDialog*>().isEmpty());
    }

    TestDesktop desktop(TestDesktop::Program::failing);
    press("helpButton");
    wait_for_openings(*dialog);
    auto* help = dialog->findChild<HelpViewer*>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    // The fragment picks the section of the page. It is checked apart from the path because
    // toLocalFile leaves it out.
    EXPECT_EQ(help->source().fragment(), "context-100");
    EXPECT_EQ(help->source().toLocalFile().toStdString(),
              (install() / "Pixavoe_imgmill.html").string());
    EXPECT_FALSE(help->text().isEmpty());
}

} // namespace
} // namespace pixavo::testing

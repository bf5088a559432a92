// Opening files with the desktop: the real xdg-open and what it tells, a message when a job log
// is missing, the desktop's application when it can show the file, the program's own viewer when
// it cannot.
#include "desktop_open.h"

#include "help_viewer.h"
#include "log_viewer.h"
#include "modal_answerer.h"
#include "qt_messages.h"
#include "scripted_message_boxes.h"
#include "temp_dir.h"
#include "test_desktop.h"

#include <QDialogButtonBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>

namespace pixavo {
namespace {

using testing::ModalAnswerer;
using testing::TestDesktop;
using namespace std::chrono_literals;

// Handed to each job log opening below. The missing-log test compares the box it gets with this
// text and caption, so a change here must keep the caption literal in that test in step.
const Message notFound{"Pixavo", "No log file found in your temp folder", MessageIcon::information,
                       MessageButtons::ok, "logNotFound"};

// An upper limit only: qWaitFor returns as soon as its condition holds, so a passing test does not
// spend this minute, while a slow machine still gets enough time.
constexpr int generous_ms = 60000;

QUrl url_of(const std::filesystem::path& file) {
    return QUrl::fromLocalFile(QString::fromStdString(file.string()));
}

// The desktop played by the test: it notes each URL and tells its answer later, as xdg-open does.
struct OpenerRecord {
    // Read when the answer is told, not when the URL is noted, so a change made between the two
    // still counts.
    bool succeeds = true;
    std::vector<QUrl> urls;
    // Raised as an answer is delivered, so it stays behind urls.size() until the event loop has
    // run the timer.
    std::size_t answered = 0;
    // The returned function points back to this record, so the record must outlive the function
    // and the answers still pending from it.
    UrlOpener opener() {
        return [this](const QUrl& url, QObject& context, OpenOutcome outcome) {
            urls.push_back(url);
            // The zero timer puts the answer into the event loop, so outcome does not run inside
            // the opener's own call. With context as the timer's receiver, an answer still pending
            // when context is destroyed is dropped.
            QTimer::singleShot(0, &context, [this, outcome = std::move(outcome)] {
                ++answered;
                outcome(succeeds);
            });
        };
    }
};

// The two ways of opening a job log: for a window that stays (viewer not modal) and for a program
// that ends next (viewer modal).
enum class Way { staying, ending };

// Runs one opening in either way, so that a test can loop over both with the same checks. The
// ending way gets a limit of 60 seconds for its wait.
void open_log(Way way, QWidget& owner, const std::filesystem::path& log, const UrlOpener& opener,
              MessageBoxes& boxes) {
    if (way == Way::staying) {
        open_job_log(owner, log, opener, boxes, notFound);
    } else {
        open_job_log_and_wait(owner, log, opener, boxes, notFound, 60s);
    }
}

// The viewers `owner` shows once the opening it started has ended.
template <class Viewer> QList<Viewer*> viewers_after_opening(QWidget& owner) {
    // An opening under way is seen by the QProcess it keeps below the owner. OpenerRecord starts
    // no process, so with it this wait would end at once and prove nothing; use this helper with
    // the real opener.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return owner.findChildren<QProcess*>().isEmpty(); }, generous_ms))
        << "the opening ends";
    // Runs the events still queued before looking, so that a viewer opened from one of them is
    // found too.
    QCoreApplication::processEvents();
    return owner.findChildren<Viewer*>();
}

// Closes the viewer as a user would, through its Close button. The viewer must hold a button box
// named buttonBox with that button, since both lookups are used directly.
void close_viewer(QDialog* viewer) {
    viewer->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Close)->click();
}

// No log is written into the fresh directory. The checks follow the call without running the event
// loop, so the message has to be shown before the call returns, and the desktop must not have been
// asked.
TEST(OpenJobLog, MissingLogShowsTheNotFoundMessageOnly) {
    for (const Way way : {Way::staying, Way::ending}) {
        testing::TempDir dir;
        QWidget owner;
        testing::ScriptedMessageBoxes boxes;
        OpenerRecord record;
        open_log(way, owner, dir / "pixavo_imgmill.log", record.opener(), boxes);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].message.text, notFound.text);
        EXPECT_EQ(boxes.shown[0].message.caption, "Pixavo");
        EXPECT_EQ(boxes.shown[0].owner, &owner);
        EXPECT_TRUE(record.urls.empty());
    }
}

TEST(OpenJobLog, ExistingLogGoesToTheDesktopApplication) {
    for (const Way way : {Way::staying, Way::ending}) {
        testing::TempDir dir;
        const auto log = dir / "pixavo_imgmill.log";
        testing::write_file(log, "line\r\n");
        testing::ScriptedMessageBoxes boxes;
        OpenerRecord record;
        // Declared after the record and so destroyed before it: an answer still pending on the
        // owner or a child of it goes first, while the record it points to is still there.
        QWidget owner;
        ModalAnswerer noWindows({}); // a modal viewer here would fail the test
        open_log(way, owner, log, record.opener(), boxes);
        ASSERT_EQ(record.urls.size(), 1u);
        EXPECT_EQ(record.urls[0], url_of(log));
        // The staying way returns before the answer is told, so the test waits for it here. The
        // events run next give a viewer opened by mistake the chance to appear before its absence
        // is checked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return record.answered == 1; }, generous_ms));
        QCoreApplication::processEvents();
        EXPECT_TRUE(owner.findChildren<LogViewer*>().isEmpty());
        EXPECT_TRUE(boxes.shown.empty());
    }
}

TEST(OpenJobLog, WithoutAnApplicationTheOwnViewerShowsTheLog) {
    testing::TempDir dir;
    const auto log = dir / "pixavo_imgmill.log";
    testing::write_file(log, "first\r\nsecond\r\n");
    testing::ScriptedMessageBoxes boxes;
    OpenerRecord record;
    record.succeeds = false;
    QWidget owner;
    owner.show();

    // A window that stays shows it beside itself and goes on.
    open_job_log(owner, log, record.opener(), boxes, notFound);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return owner.findChild<LogViewer*>() != nullptr; }, generous_ms));
    // A QPointer turns null when its object is deleted, which is how the wait after closing tells
    // a deleted viewer from one that is merely hidden.
    QPointer<LogViewer> viewer = owner.findChild<LogViewer*>();
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_FALSE(viewer->isModal());
    EXPECT_EQ(viewer->parentWidget(), &owner);
    // The file's CRLF line ends reach the viewer's text as single newlines.
    EXPECT_EQ(viewer->text(), "first\nsecond\n");
    close_viewer(viewer);
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer.isNull(); }, generous_ms)) << "deleted";

    // A program that ends next shows it modally before it goes on.
    ModalAnswerer answerer({[&](QWidget* modal) {
        auto* shown = qobject_cast<LogViewer*>(modal);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->parentWidget(), &owner);
        EXPECT_EQ(shown->text(), "first\nsecond\n");
        close_viewer(shown);
    }});
    // Blocks until the answerer has closed the modal viewer, so the counts below can be checked
    // without another wait.
    open_job_log_and_wait(owner, log, record.opener(), boxes, notFound, 60s);
    EXPECT_EQ(answerer.answered(), 1u);
    // One URL from each of the two openings: the desktop is asked again although it failed the
    // first time.
    EXPECT_EQ(record.urls.size(), 2u);
    EXPECT_TRUE(boxes.shown.empty());
}

// The test's desktop is what the tests below take it for.
TEST(TestDesktop, TheRealXdgOpenEndsAsTheDesktopProgramDoes) {
    for (const std::string name : {"notes.txt", "help.html"}) {
        testing::TempDir dir;
        const auto file = dir / name;
        testing::write_file(file, name == "notes.txt"
                                      ? "plain text\r\n"
                                      : "<!DOCTYPE html>\n<html><body><p>help</p></body></html>\n");
        {
            // The inner block ends this desktop before the succeeding one is set up, so the two do
            // not overlap.
            TestDesktop desktop(TestDesktop::Program::failing);
            EXPECT_NE(desktop.xdg_open_exit_code(url_of(file).toString()), 0) << name;
        }
        TestDesktop desktop(TestDesktop::Program::succeeding);
        EXPECT_EQ(desktop.xdg_open_exit_code(url_of(file).toString()), 0) << name;
        // The record holds the plain path although xdg-open was given a file URL. Exactly one line
        // also shows that the program was started once.
        EXPECT_EQ(testing::read_file(desktop.opened_record()), file.string() + "\n");
    }
}

struct OpenerCase {
    const char* name;
    TestDesktop::Program program;
    bool withoutXdgOpen; // not installed: nothing named so on the search path
    bool xdgOpenKilled;  // ended by a signal while its program runs
    // The answer expected from the opener, not whether a program was started: the killed case
    // starts one and still expects false.
    bool opened;
};

class DesktopOpener : public ::testing::TestWithParam<OpenerCase> {};

TEST_P(DesktopOpener, TellsWhetherTheDesktopShowedTheFile) {
    const OpenerCase& c = GetParam();
    testing::TempDir dir;
    const auto file = dir / "pixavo_imgmill.log";
    testing::write_file(file, "line\r\n");
    TestDesktop desktop(c.program);
    if (c.withoutXdgOpen) {
        // With an empty directory as the whole search path, xdg-open cannot be started at all,
        // which must end in the same answer as an xdg-open that starts and fails.
        std::filesystem::create_directories(dir / "empty");
        desktop.set("PATH", (dir / "empty").string());
    }
    QObject context;
    // Shared with the callback, so it stays valid for as long as the opener keeps that. Each
    // telling adds an element, which makes a second one visible.
    auto told = std::make_shared<std::vector<bool>>();
    desktop_opener()(url_of(file), context, [told](bool opened) { told->push_back(opened); });
    if (c.xdgOpenKilled) {
        // The program's pid shows that xdg-open has got as far as running it. A signal sent
        // earlier would test an xdg-open that had not yet opened anything.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return desktop.lingering_pid().has_value(); }, generous_ms));
        auto* xdgOpen = context.findChild<QProcess*>();
        ASSERT_NE(xdgOpen, nullptr);
        ::kill(static_cast<pid_t>(xdgOpen->processId()), SIGKILL);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told->empty(); }, generous_ms));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return context.findChildren<QProcess*>().isEmpty(); }, generous_ms))
        << "the opening is gone once told";
    // Gone, it can tell nothing more: whatever it had posted has been delivered by now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The whole vector is compared: a success told twice would give {true, true} and fail against
    // {true}.
    EXPECT_EQ(*told, std::vector<bool>{c.opened}) << "told once";
    if (c.opened) {
        EXPECT_EQ(testing::read_file(desktop.opened_record()), file.string() + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealXdgOpen, DesktopOpener,
    ::testing::Values(
        OpenerCase{"ProgramFails", TestDesktop::Program::failing, false, false, false},
        OpenerCase{"ProgramSucceeds", TestDesktop::Program::succeeding, false, false, true},
        OpenerCase{"NotInstalled", TestDesktop::Program::succeeding, true, false, false},
        OpenerCase{"KilledWhileItsProgramRuns", TestDesktop::Program::lingering, false, true,
                   false}),
    [](const ::testing::TestParamInfo<OpenerCase>& info) { return std::string(info.param.name); });

TEST(DesktopOpener, GivenUpWithItsOwnerItEndsXdgOpenAndLeavesTheViewerRunning) {
    testing::TempDir dir;
    const auto file = dir / "notes.txt";
    testing::write_file(file, "notes\n");
    TestDesktop desktop(TestDesktop::Program::lingering);
    // On the heap, so that the test can destroy it in the middle of the opening.
    auto owner = std::make_unique<QWidget>();
    auto told = std::make_shared<int>(0);
    desktop_opener()(url_of(file), *owner, [told](bool) { ++*told; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.lingering_pid().has_value(); }, generous_ms));
    auto* xdgOpen = owner->findChild<QProcess*>();
    ASSERT_NE(xdgOpen, nullptr);
    // Taken now because the QProcess is destroyed together with its owner below.
    const auto xdgOpenPid = static_cast<pid_t>(xdgOpen->processId());
    {
        // Qt prints a warning when a QProcess is destroyed while its process still runs, so a
        // silent reset shows that xdg-open was ended first.
        testing::QtMessages messages;
        owner.reset();
        EXPECT_TRUE(messages.containing("QProcess").empty())
            << messages.containing("QProcess").front().toStdString();
    }
    // The opening ended xdg-open and waited for it as it went; nothing it posted is told.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(*told, 0);
    // Signal 0 only asks whether the pid exists. A process that has ended but was not waited for
    // still counts as existing, so a failure here proves the reaping too.
    EXPECT_NE(::kill(xdgOpenPid, 0), 0) << "xdg-open has ended and is reaped";
    EXPECT_TRUE(desktop.lingering_alive()) << "the viewer it started runs on";
}

struct ViewCase {
    const char* name;
    const char* file;
    const char* content;
    const char* anchor;
    OwnViewer viewer;
};

class OpenOrView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(OpenOrView, ShowsTheFileInTheOwnViewerWhenTheRealDesktopCannot) {
    const ViewCase& c = GetParam();
    testing::TempDir dir;
    const auto file = dir / c.file;
    testing::write_file(file, c.content);
    QUrl url = url_of(file);
    url.setFragment(QString::fromLatin1(c.anchor));
    QWidget owner;
    owner.show();

    {
        // The desktop that can show the file comes first, with the same URL, to prove that the own
        // viewer stays away then.
        TestDesktop desktop(TestDesktop::Program::succeeding);
        open_or_view(owner, url, desktop_opener(), c.viewer);
        EXPECT_TRUE(viewers_after_opening<QDialog>(owner).isEmpty());
        // For the Html case the URL ends in the fragment part-2, yet the program gets the path
        // alone.
        EXPECT_EQ(testing::read_file(desktop.opened_record()), file.string() + "\n");
    }

    TestDesktop desktop(TestDesktop::Program::failing);
    open_or_view(owner, url, desktop_opener(), c.viewer);
    const QList<QDialog*> shown = viewers_after_opening<QDialog>(owner);
    ASSERT_EQ(shown.size(), 1);
    QPointer<QDialog> viewer = shown[0];
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_FALSE(viewer->isModal());
    if (c.viewer == OwnViewer::html) {
        auto* help = qobject_cast<HelpViewer*>(viewer);
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->text().trimmed().toStdString(), "Help\nFirst part\nSecond part");
        // The whole URL is compared, so the viewer must have kept the fragment as well as the
        // file.
        EXPECT_EQ(help->source(), url);
    } else {
        auto* text = qobject_cast<LogViewer*>(viewer);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text().toStdString(), "first\nsecond\n");
    }
    close_viewer(viewer);
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer.isNull(); }, generous_ms)) << "deleted";

    // A file that is not there is not shown.
    std::filesystem::remove(file);
    // The failing desktop is still in place, so only the missing file can keep the viewer from
    // appearing.
    open_or_view(owner, url, desktop_opener(), c.viewer);
    EXPECT_TRUE(viewers_after_opening<QDialog>(owner).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    RealXdgOpen, OpenOrView,
    ::testing::Values(ViewCase{"PlainText", "whatsnew.txt", "first\r\nsecond\r\n", "",
                               OwnViewer::plain_text},
                      ViewCase{"Html", "help.html",
                               "<!DOCTYPE html>\n<html><head><title>Help</title></head><body>"
                               "<h1>Help</h1><p>First part</p><p id=\"part-2\">Second part</p>"
                               "</body></html>\n",
                               "part-2", OwnViewer::html}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

// The same fallback as with the scripted opener, but here the failure comes from the exit of a
// real xdg-open process.
TEST(OpenJobLog, WithTheRealDesktopFailingTheOwnViewerShowsTheLog) {
    testing::TempDir dir;
    const auto log = dir / "pixavo_imgmill.log";
    testing::write_file(log, "###\r\nconverted files: 2\r\n");
    TestDesktop desktop(TestDesktop::Program::failing);
    testing::ScriptedMessageBoxes boxes;
    QWidget owner;
    owner.show();

    open_job_log(owner, log, desktop_opener(), boxes, notFound);
    const QList<LogViewer*> shown = viewers_after_opening<LogViewer>(owner);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->text(), "###\nconverted files: 2\n");
    close_viewer(shown[0]);

    ModalAnswerer answerer({[&](QWidget* modal) {
        auto* viewer = qobject_cast<LogViewer*>(modal);
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->parentWidget(), &owner);
        EXPECT_EQ(viewer->text(), "###\nconverted files: 2\n");
        close_viewer(viewer);
    }});
    open_job_log_and_wait(owner, log, desktop_opener(), boxes, notFound, 60s);
    EXPECT_EQ(answerer.answered(), 1u);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST(OpenJobLog, AProgramThatEndsNextLeavesAViewerStillOpenRunning) {
    testing::TempDir dir;
    const auto log = dir / "pixavo_imgmill.log";
    testing::write_file(log, "line\r\n");
    TestDesktop desktop(TestDesktop::Program::lingering);
    testing::ScriptedMessageBoxes boxes;
    QWidget owner;
    ModalAnswerer noWindows({});
    // Returns once its patience is over, the viewer still open.
    open_job_log_and_wait(owner, log, desktop_opener(), boxes, notFound, 3s);
    // Checked without a wait: the process must be gone by the time the call returns, as a program
    // that ends next runs no event loop to clean up later.
    EXPECT_TRUE(owner.findChildren<QProcess*>().isEmpty()) << "xdg-open is ended";
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.lingering_pid().has_value(); }, generous_ms))
        << "the viewer was started within the patience";
    EXPECT_TRUE(desktop.lingering_alive());
    EXPECT_EQ(testing::read_file(desktop.opened_record()), log.string() + "\n");
    EXPECT_TRUE(boxes.shown.empty());
}

} // namespace
} // namespace pixavo

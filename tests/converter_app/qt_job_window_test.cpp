#include "qt_job_window.h"

#include "conversion_fixture.h"
#include "instance_lock.h"
#include "log_viewer.h"
#include "modal_answerer.h"
#include "model/job_log.h"
#include "model/job_settings.h"
#include "output_formats.h"
#include "run_with_window.h"
#include "sample_images.h"
#include "temp_dir.h"
#include "test_desktop.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace pixavo {
namespace {

using testing::ModalAnswerer;
using testing::TestDesktop;

// decodeName applies Qt's own conversion of file name bytes, so the path compares equal to one Qt
// decoded from the same bytes.
QString qpath(const std::filesystem::path& path) {
    return QFile::decodeName(path.c_str());
}

// Everything the window was told, in the order it happened on the GUI thread.
class ChangeRecorder {
public:
    // The lambdas capture this, so the recorder must stay where it was built while connected.
    // Naming context as the receiver makes them run in its thread, the one that created the
    // recorder.
    explicit ChangeRecorder(ProgressWindow& window) {
        QObject::connect(&window, &ProgressWindow::fileShown, &context,
                         [this](const QString& path) { changes << "file " + path; });
        QObject::connect(&window, &ProgressWindow::statusChanged, &context,
                         [this](const QString& text) { changes << "status " + text; });
        QObject::connect(&window, &ProgressWindow::barChanged, &context,
                         [this](int position) { changes << "bar " + QString::number(position); });
    }
    QStringList changes;

private:
    // Declared after changes and therefore destroyed first, which cuts the connections before the
    // list they write to is gone.
    QObject context;
};

// The end-of-job question, checked, then answered with `answer`.
ModalAnswerer::Handler answerQuestion(ProgressWindow& window, QMessageBox::StandardButton answer) {
    // The window is captured by reference and must outlive the handler; the answer is copied.
    return [&window, answer](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A fatal assertion leaves only this lambda, not the test that runs the job.
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "Pixavo_imgmill");
        EXPECT_EQ(box->text(),
                  "The conversion process is finished.\n\nWould you like to see the log file ?");
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box->parentWidget(), &window);
        // The question has to come while its parent window is still up; closing the window is the
        // step after the answer.
        EXPECT_TRUE(window.isVisible());
        box->button(answer)->click();
    };
}

// Handler for the notice that follows a Yes when there is no log on disk.
ModalAnswerer::Handler expectLogNotFound() {
    return [](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "Pixavo_imgmill");
        EXPECT_EQ(box->text(), "No log file found in your temp folder");
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    };
}

// The text is captured by value because the handler runs long after the argument, often a
// temporary, is gone.
ModalAnswerer::Handler expectViewer(const QString& text) {
    return [text](QWidget* modal) {
        auto* viewer = qobject_cast<LogViewer*>(modal);
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->text(), text);
        // Pressing Close ends the modal viewer, and with it the wait of the job's end.
        viewer->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Close)->click();
    };
}

TEST(QtJobWindow, ShowsTheStagesOfARealConversionThenClosesOnNo) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir / "src");
    std::filesystem::create_directories(dir / "out");
    const std::string source = (dir / "src" / "photo.jpg").string();
    ASSERT_TRUE(testing::make_jpeg(source));
    JobSettings settings;
    settings.source = (dir / "src").string();
    settings.target = (dir / "out").string();
    const auto logFile = dir / "job.log";
    std::optional<JobLog> log = JobLog::open_append(logFile);
    ASSERT_TRUE(log);

    QtJobWindow window;
    ChangeRecorder recorder(window.window());
    // One handler is enough: after No, neither a notice nor a viewer may follow.
    ModalAnswerer answerer({answerQuestion(window.window(), QMessageBox::No)});

    const int result = run_job_in_window(window, [&](JobWindow& job) {
        job.open();
        // Passing the job's progress object into the context is what brings the converter's stages
        // to the window.
        ConversionContext context{settings, &output_formats[format::png], *log, job.progress()};
        testing::convert_listed(context, source);
        // The log object stays open to the end of the test, so its lines must be flushed before
        // the file is read back.
        log->flush();
        job.finish(logFile);
        return 0;
    });

    EXPECT_EQ(result, 0);
    // The whole sequence is compared, so order and repeats both count: the file name precedes the
    // first bar step, and the final 95 is reported twice.
    EXPECT_EQ(recorder.changes, QStringList({"file " + QString::fromStdString(source), "bar 5",
                                             "bar 15", "status Reading options...",
                                             "status Writing...", "bar 90", "bar 95", "bar 95"}));
    EXPECT_NE(testing::read_file(logFile).find(source + " converted\r\n"), std::string::npos);
    EXPECT_EQ(answerer.answered(), 1u);
    EXPECT_FALSE(window.window().isVisible());
    EXPECT_EQ(window.window().result(), 1);
}

TEST(QtJobWindow, AFileIsOnScreenWhenShowingItReturns) {
    QtJobWindow window;
    std::atomic<bool> returned = false;
    std::vector<bool> returnedWhenShown;
    // Notes whether show_file() had already returned when the window showed the file. A false here
    // means the job was still waiting inside the call.
    QObject::connect(&window.window(), &ProgressWindow::fileShown, &window.window(),
                     [&](const QString&) { returnedWhenShown.push_back(returned); });

    run_job_in_window(window, [&](JobWindow& job) {
        job.open();
        job.progress().show_file("/pictures/a.jpg");
        returned = true;
        return 0;
    });

    // The braces build a list with one element, false, so this also proves that the file was shown
    // exactly once.
    EXPECT_EQ(returnedWhenShown, std::vector<bool>{false});
    EXPECT_EQ(window.window().fileText(), "/pictures/a.jpg");
}

TEST(QtJobWindow, StaysResponsiveWhileTheJobPauses) {
    QtJobWindow window;
    std::atomic<bool> guiReacted = false;
    // Runs on the GUI thread: once the job's status has arrived, moves the window.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The second condition limits the move to one tick, however often the timer fires before
        // the job ends.
        if (window.window().statusText() == "Waiting" && !guiReacted) {
            window.window().move(7, 9);
            guiReacted = true;
        }
    });
    // Started before the job, but it ticks only while the GUI thread processes events, which is
    // the very thing under test.
    poll.start(5);

    const int result = run_job_in_window(window, [&](JobWindow& job) {
        job.open();
        job.progress().set_status("Waiting");
        // Up to about a minute, a limit for a machine under load; the GUI thread normally
        // answers at once.
        for (int i = 0; i < 6000 && !guiReacted; ++i) {
            // 6000 rounds of 10 ms make the minute. If pausing held up the GUI thread, the timer
            // could not fire, the loop would run out and the job would return 0.
            job.progress().pause(10);
        }
        return guiReacted ? 1 : 0;
    });

    EXPECT_EQ(result, 1);
    EXPECT_EQ(window.window().pos(), QPoint(7, 9));
}

TEST(QtJobWindow, RunningAJobGivesItsResultOrItsException) {
    // This overload takes the job alone. A job's exception must reach the caller of
    // run_job_in_window, not end in the thread that ran the job.
    EXPECT_EQ(run_job_in_window([](JobWindow&) { return 101; }), 101);
    // The return type is spelled out because a lambda that only throws would be deduced as
    // returning void.
    EXPECT_THROW(run_job_in_window([](JobWindow&) -> int { throw std::runtime_error("job"); }),
                 std::runtime_error);
}

// The dialog expected after the question has been answered, if one is expected.
enum class FollowUp { Nothing, NotFound, Viewer };

// The first three fields after the name set the scene: the button pressed, whether the log exists,
// and what the opener reports. The last two are the expected outcome.
struct FinishCase {
    const char* name;
    QMessageBox::StandardButton answer;
    bool logExists;
    bool openerSucceeds;
    bool openerCalled;
    FollowUp followUp;
};

void PrintTo(const FinishCase& c, std::ostream* out) {
    *out << c.name;
}

class EndOfJob : public ::testing::TestWithParam<FinishCase> {};

TEST_P(EndOfJob, AnswersTheQuestionThenClosesTheWindow) {
    const FinishCase& c = GetParam();
    testing::TempDir dir;
    const auto logFile = dir / "pixavo_imgmill.log";
    if (c.logExists) {
        testing::write_file(logFile, "first line\r\nsecond line\r\n");
    }
    std::vector<QUrl> opened;
    // The desktop played by the test tells its answer later, as xdg-open does.
    QtJobWindow window([&](const QUrl& url, QObject& context, OpenOutcome outcome) {
        // Recorded at the call itself, so an opener that later reports failure still counts as
        // called.
        opened.push_back(url);
        // The zero timer puts the answer off to a later turn of the event loop, so the window has
        // to wait for it. With context as the receiver, the answer is dropped if that object is
        // destroyed first.
        QTimer::singleShot(0, &context,
                           [outcome = std::move(outcome), ok = c.openerSucceeds] { outcome(ok); });
    });

    std::vector<ModalAnswerer::Handler> handlers{answerQuestion(window.window(), c.answer)};
    if (c.followUp == FollowUp::NotFound) {
        handlers.push_back(expectLogNotFound());
    } else if (c.followUp == FollowUp::Viewer) {
        // The file holds CR LF line ends; the viewer is expected to show plain newlines.
        handlers.push_back(expectViewer("first line\nsecond line\n"));
    }
    // Taken before the vector is moved into the answerer, after which its size is no longer
    // dependable.
    const std::size_t expectedAnswers = handlers.size();
    ModalAnswerer answerer(std::move(handlers));

    const int result = run_job_in_window(window, [&](JobWindow& job) {
        job.open();
        job.finish(logFile);
        return 7;
    });

    EXPECT_EQ(result, 7);
    // An expected dialog that never came shows up here, since its handler would not have run.
    EXPECT_EQ(answerer.answered(), expectedAnswers);
    if (c.openerCalled) {
        EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(qpath(logFile))});
    } else {
        EXPECT_TRUE(opened.empty());
    }
    EXPECT_FALSE(window.window().isVisible());
    EXPECT_EQ(window.window().result(), 1);
}

// The opener is called only for Yes with a log present. In YesWithoutLog it would succeed, but the
// missing file is noticed first. Only the last case, where the opener reports failure, leads to
// the viewer.
INSTANTIATE_TEST_SUITE_P(
    QtJobWindow, EndOfJob,
    ::testing::Values(
        FinishCase{"No", QMessageBox::No, true, true, false, FollowUp::Nothing},
        FinishCase{"YesWithoutLog", QMessageBox::Yes, false, true, false, FollowUp::NotFound},
        FinishCase{"YesOpensTheLog", QMessageBox::Yes, true, true, true, FollowUp::Nothing},
        FinishCase{"YesWithoutApplicationShowsOwnViewer", QMessageBox::Yes, true, false, true,
                   FollowUp::Viewer}),
    [](const ::testing::TestParamInfo<FinishCase>& info) { return std::string(info.param.name); });

// The real xdg-open on a desktop of the test's own, and the desktop's program for the log.
struct RealDesktopCase {
    const char* name;
    TestDesktop::Program program;
    // When set, the test points PATH at an empty folder, where no xdg-open can be found.
    bool withoutXdgOpen;
    // The expected outcome: the program's own viewer has to step in.
    bool ownViewer;
};

void PrintTo(const RealDesktopCase& c, std::ostream* out) {
    *out << c.name;
}

class EndOfJobOnTheDesktop : public ::testing::TestWithParam<RealDesktopCase> {};

TEST_P(EndOfJobOnTheDesktop, ShowsTheLogWhereTheDesktopCannot) {
    const RealDesktopCase& c = GetParam();
    testing::TempDir dir;
    const auto logFile = dir / "pixavo_imgmill.log";
    testing::write_file(logFile, "only line\r\n");
    TestDesktop desktop(c.program);
    if (c.withoutXdgOpen) {
        std::filesystem::create_directories(dir / "empty");
        // This case uses the succeeding program, so the fallback to the viewer can only come from
        // the missing xdg-open.
        desktop.set("PATH", (dir / "empty").string());
    }

    QtJobWindow window;
    std::vector<ModalAnswerer::Handler> handlers{answerQuestion(window.window(), QMessageBox::Yes)};
    if (c.ownViewer) {
        handlers.push_back(expectViewer("only line\n"));
    }
    // Copied rather than moved, because the size of handlers is read again after the job.
    ModalAnswerer answerer(handlers);
    run_job_in_window(window, [&](JobWindow& job) {
        job.open();
        job.finish(logFile);
        return 0;
    });

    EXPECT_EQ(answerer.answered(), handlers.size());
    EXPECT_FALSE(window.window().isVisible());
    // No QProcess child may be left once the job has ended, even when the program started for the
    // log is still running.
    EXPECT_TRUE(window.window().findChildren<QProcess*>().isEmpty()) << "xdg-open has ended";
    if (c.program == TestDesktop::Program::lingering) {
        // The wait for the desktop's answer has ended; the viewer it started stays open.
        ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.lingering_pid().has_value(); }, 60000));
        // Having the window finished must not take the user's open log viewer down with it.
        EXPECT_TRUE(desktop.lingering_alive());
    }
    if (!c.ownViewer) {
        // Checked only where the desktop is expected to take the log; the record holds the path it
        // was given and a newline.
        EXPECT_EQ(testing::read_file(desktop.opened_record()), logFile.string() + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealXdgOpen, EndOfJobOnTheDesktop,
    ::testing::Values(
        RealDesktopCase{"ProgramFails", TestDesktop::Program::failing, false, true},
        RealDesktopCase{"XdgOpenNotInstalled", TestDesktop::Program::succeeding, true, true},
        RealDesktopCase{"ProgramSucceeds", TestDesktop::Program::succeeding, false, false},
        RealDesktopCase{"ProgramStaysOpen", TestDesktop::Program::lingering, false, false}),
    [](const ::testing::TestParamInfo<RealDesktopCase>& info) {
        return std::string(info.param.name);
    });

// The converter's locks and open job log stay with the converter: the program the desktop starts
// for the log holds none of them.
TEST(QtJobWindow, TheDesktopsProgramGetsNoneOfTheConvertersFiles) {
    testing::TempDir dir;
    testing::write_file(dir / "Pixavo_imgmill.ini", "[FOLDERS]\n");
    const InstanceLock settingsLock =
        InstanceLock::beside_settings(dir / "Pixavo_imgmill.ini", dir / "settings.lock");
    const InstanceLock userLock = InstanceLock::on_file(dir / "instance.lock");
    // Both locks must really be held, or their absence from the started program's descriptors
    // would prove nothing.
    ASSERT_EQ(settingsLock.status(), InstanceLock::Status::held);
    ASSERT_EQ(userLock.status(), InstanceLock::Status::held);
    const auto logFile = dir / "pixavo_imgmill.log";
    testing::write_file(logFile, "converted files: 0\r\n");
    // Kept open across the whole job, so that its descriptor exists at the moment the desktop's
    // program is started.
    std::optional<JobLog> log = JobLog::open_append(logFile);
    ASSERT_TRUE(log);
    TestDesktop desktop(TestDesktop::Program::succeeding);

    QtJobWindow window;
    ModalAnswerer answerer({answerQuestion(window.window(), QMessageBox::Yes)});
    run_job_in_window(window, [&](JobWindow& job) {
        job.open();
        job.finish(logFile);
        return 0;
    });

    EXPECT_EQ(testing::read_file(desktop.opened_record()), logFile.string() + "\n");
    const std::string descriptors = testing::read_file(desktop.fds_record());
    // Guards the next check: an empty record would also lack the folder's path. Finding /dev/null
    // shows that descriptors were in fact listed.
    ASSERT_NE(descriptors.find("/dev/null"), std::string::npos) << descriptors;
    // The settings file, both lock files and the log all lie under this folder, so one search for
    // its path covers them together.
    EXPECT_EQ(descriptors.find(dir.path().string()), std::string::npos) << descriptors;
}

} // namespace
} // namespace pixavo

namespace pixavo {
namespace {

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    int shown = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            ++shown;
        }
        // False lets the event go on to the window; true would swallow it and change the behaviour
        // being watched.
        return false;
    }
};

TEST(QtJobWindow, AJobThatEndsBeforeConvertingNeverShowsTheWindow) {
    QtJobWindow window;
    ShowCounter counter;
    // Installed before the first job, so that no show can slip by uncounted.
    window.window().installEventFilter(&counter);
    // The job returns without calling open(), and only open() may bring up the window.
    EXPECT_EQ(run_job_in_window(window, [](JobWindow&) { return 100; }), 100);
    EXPECT_EQ(counter.shown, 0);

    // The counterpart on the same window: the count rising from 0 to 1 proves that the filter does
    // see a show, which gives the zero above its meaning. This job also ends without finish(), so
    // no question is raised.
    run_job_in_window(window, [](JobWindow& job) {
        job.open();
        return 0;
    });
    EXPECT_EQ(counter.shown, 1);
}

} // namespace
} // namespace pixavo

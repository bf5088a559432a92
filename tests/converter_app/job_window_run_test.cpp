// Whole interactive jobs in real windows: real conversions of generated JPEG files, side by side in
// worker processes of the converter (held at a known moment by the worker gate), a scan loop on a
// clock the test drives, and the window's count, stages, Cancel and end question.
#include "jobs/run_job.h"
#include "locations.h"
#include "log_question.h"
#include "model/job_log.h"
#include "qt_job_window.h"
#include "run_with_window.h"
#include "sample_images.h"
#include "scan_loop.h"
#include "scripted_message_boxes.h"
#include "temp_dir.h"
#include "unique_fd.h"
#include "workers/conversion_gate.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using testing::entry_names;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A job's folders, settings and log in a fresh folder.
class JobFolders {
public:
    JobFolders() {
        fs::create_directories(src());
        fs::create_directories(out());
        environment.settings_file = dir / "Pixavo_imgmill.ini";
        environment.temp_folder = *private_temp_folder_in(dir.path());
        JobLog::empty_file(log_file());
    }

    fs::path src() const { return dir / "src"; }
    fs::path out() const { return dir / "out"; }
    fs::path log_file() const { return job_log_path(environment.temp_folder); }
    std::string log_text() const { return read_file(log_file()); }

    void settings(const std::string& params) {
        write_file(environment.settings_file, "[FOLDERS]\nsource=" + src().string() +
                                                  "\ntarget=" + out().string() +
                                                  "\n[PARAMS]\nimage_type=7\n" + params);
    }
    // Sources p00.jpg ... in the source folder; their paths in the order of their names.
    std::vector<std::string> sources(int count, int first = 0) {
        std::vector<std::string> paths;
        for (int i = first; i < first + count; ++i) {
            const fs::path path = src() / ((i < 10 ? "p0" : "p") + std::to_string(i) + ".jpg");
            EXPECT_TRUE(testing::make_jpeg(path, 320, 240, static_cast<unsigned>(i)));
            paths.push_back(path.string());
        }
        return paths;
    }
    // Conversions side by side, in worker processes of the converter.
    void side_by_side() { environment.worker.argv = {PIXAVO_CONVERTER, "--conversion-worker"}; }

    TempDir dir;
    JobEnvironment environment;
};

// The gate that holds every worker before each source until the test lets one through; named in
// the environment the workers inherit while it is there.
class WorkerGate {
public:
    explicit WorkerGate(const fs::path& fifo) : path(fifo) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        // Open for reading and writing, so that opening never waits and the workers never see
        // its end.
        ends.reset(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        EXPECT_TRUE(ends);
        ::setenv(worker_gate_variable, path.c_str(), 1);
    }
    ~WorkerGate() { ::unsetenv(worker_gate_variable); }
    WorkerGate(const WorkerGate&) = delete;
    WorkerGate& operator=(const WorkerGate&) = delete;

    void let_through(std::size_t n) {
        const std::string permits(n, '+');
        EXPECT_EQ(::write(ends.get(), permits.data(), n), static_cast<ssize_t>(n));
    }

private:
    fs::path path;
    UniqueFd ends;
};

// Counts the widgets shown, by object name, and tells `shown` of each.
class ShowWatcher final : public QObject {
public:
    ShowWatcher() { qApp->installEventFilter(this); }
    ~ShowWatcher() override { qApp->removeEventFilter(this); }

    std::map<QString, int> count;
    std::function<void(QWidget&)> shown;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && object->isWidgetType()) {
            ++count[object->objectName()];
            if (shown) {
                shown(*static_cast<QWidget*>(object));
            }
        }
        return false;
    }
};

// Records the files the desktop is asked to open, and opens them.
struct RecordingOpener {
    std::vector<QUrl> opened;
    std::function<void()> on_open;

    UrlOpener opener() {
        return [this](const QUrl& url, QObject&, OpenOutcome outcome) {
            opened.push_back(url);
            outcome(true);
            if (on_open) {
                on_open();
            }
        };
    }
};

// A scan clock that stands still and lets the test act at each wait between cycles: `between`
// gets the number of the wait (1 after the first cycle) and says whether the scan is to stop.
class DrivenClock final : public ScanClock {
public:
    explicit DrivenClock(std::function<bool(int)> between) : between(std::move(between)) {}
    time_point now() const override { return {}; }
    bool wait(std::chrono::milliseconds, const std::stop_token& stop) override {
        return between(++waits) || stop.stop_requested();
    }

private:
    std::function<bool(int)> between;
    int waits = 0;
};

QMessageBox* shown_question() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "logQuestion" && widget->isVisible()) {
            return qobject_cast<QMessageBox*>(widget);
        }
    }
    return nullptr;
}

// A scan cycle's question waits aside: two more cycles convert the files that arrived meanwhile,
// each with its progress window, while the first question is still up and no second one is asked;
// then Yes on it opens the log, which holds the reports of all three cycles.
TEST(JobWindowRun, AScanGoesOnPastAnUnansweredQuestion) {
    JobFolders job;
    job.settings("scan=1\nscan_delay=0\n");
    job.environment.scan_cycle = true;
    job.environment.wait_for_second_look = [](std::chrono::steady_clock::time_point) {};
    WrittenFiles written;
    job.environment.written = &written;
    job.sources(1);

    ShowWatcher watcher;
    std::promise<void> question_up;
    watcher.shown = [&](QWidget& widget) {
        if (widget.objectName() == "logQuestion" && watcher.count["logQuestion"] == 1) {
            question_up.set_value();
        }
    };
    RecordingOpener desktop;
    std::promise<void> log_opened;
    desktop.on_open = [&] { log_opened.set_value(); };
    LogQuestion question(desktop.opener(), desktop_message_boxes());
    QObject gui; // where the test answers, on the GUI thread

    std::stop_source outside;
    std::stop_source cancel;
    DrivenClock clock([&](int wait) {
        if (wait == 1) {
            question_up.get_future().wait(); // the first cycle's question is up
        }
        if (wait < 3) {
            job.sources(1, wait); // a file arrives for the next cycle
            return false;
        }
        // Two cycles after the question came up, it is still there: answer it.
        QMetaObject::invokeMethod(&gui, [&] {
            QMessageBox* box = shown_question();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(entry_names(job.out()),
                      (std::set<std::string>{"p00.png", "p01.png", "p02.png"}));
            EXPECT_EQ(watcher.count["logQuestion"], 1) << "a second question was stacked";
            EXPECT_GE(watcher.count["progressWindow"], 3);
            EXPECT_EQ(QApplication::activeModalWidget(), box);
            box->button(QMessageBox::Yes)->click();
        });
        log_opened.get_future().wait();
        return true;
    });

    const int result = run_with_windows(
        [&](JobWindows& windows) {
            return run_scan_loop(
                clock, 0, [] {},
                [&] {
                    return windows.run_job(
                        [&](JobWindow& window) {
                            return run_job(job.environment, RunArguments{{"Y"}}, &window).code;
                        },
                        EndQuestion::aside);
                },
                cancel.get_token());
        },
        question, outside.get_token(), cancel);

    EXPECT_EQ(result, job_end::normal);
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0], file_url(job.log_file()));
    EXPECT_EQ(testing::count_of(job.log_text(), "process finished\r\n"), 3u);
    EXPECT_EQ(shown_question(), nullptr);
}

// What presses Cancel.
enum class CancelBy { button, escape, close_request };

struct CancelCase {
    const char* name;
    CancelBy by;
};

class JobWindowCancel : public ::testing::TestWithParam<CancelCase> {};

// Cancel, Escape or the close request, pressed once two sources are answered and two more are
// handed out to the workers, which wait for permits that never come: the sources logged as
// converted keep their outputs, the others have none and nothing half-written is left, the summary
// counts what was logged, and the end question is asked as usual. (Which two of the first three
// sources are converted depends on which worker takes the two permits; only those logged before
// the stop keep their outputs.)
TEST_P(JobWindowCancel, EndsAJobOfManyFilesWithTheFinishedOnesAndTheSummary) {
    JobFolders job;
    job.settings("threads=2\n");
    job.side_by_side();
    const std::vector<std::string> sources = job.sources(12);
    WorkerGate gate(job.dir / "gate");
    gate.let_through(2);

    std::stop_source cancel;
    job.environment.stop = cancel.get_token();
    testing::ScriptedMessageBoxes boxes({MessageAnswer::no});
    RecordingOpener desktop;
    QtJobWindow window(desktop.opener(), boxes, cancel);
    int files_shown = 0;
    // The fourth file is handed out once both of the first two are answered and logged.
    QObject::connect(&window.window(), &ProgressWindow::fileShown, &window.window(), [&] {
        if (++files_shown != 4) {
            return;
        }
        switch (GetParam().by) {
        case CancelBy::button:
            window.window().findChild<QPushButton*>("cancelButton")->click();
            break;
        case CancelBy::escape:
            QTest::keyClick(&window.window(), Qt::Key_Escape);
            break;
        case CancelBy::close_request:
            window.window().close();
            break;
        }
        EXPECT_FALSE(window.window().cancelOffered());
    });

    const int result = run_job_in_window(window, [&](JobWindow& shown) {
        return run_job(job.environment, RunArguments{{"Y"}}, &shown).code;
    });

    EXPECT_EQ(result, job_end::normal);
    EXPECT_TRUE(window.cancelled());
    EXPECT_EQ(files_shown, 4);
    const std::string log = job.log_text();
    std::set<std::string> converted;
    for (const std::string& source : sources) {
        if (log.find(source + " converted\r\n") != std::string::npos) {
            converted.insert(fs::path(source).stem().string() + ".png");
        }
    }
    EXPECT_LE(converted.size(), 2u) << "only two conversions were let through";
    EXPECT_EQ(entry_names(job.out()), converted) << "an output without its line, or a half one";
    EXPECT_NE(log.find("process finished\r\nconverted files: " + std::to_string(converted.size()) +
                       "\r\n"),
              std::string::npos)
        << log;
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message.objectName, "logQuestion");
    EXPECT_EQ(boxes.shown[0].owner, &window.window());
    EXPECT_FALSE(window.window().isVisible());
}

INSTANTIATE_TEST_SUITE_P(JobWindowRun, JobWindowCancel,
                         ::testing::Values(CancelCase{"Button", CancelBy::button},
                                           CancelCase{"Escape", CancelBy::escape},
                                           CancelCase{"CloseRequest", CancelBy::close_request}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) {
                             return std::string(info.param.name);
                         });

struct CountCase {
    const char* name;
    bool side_by_side;
};

class JobWindowCount : public ::testing::TestWithParam<CountCase> {};

// One at a time here and side by side in workers alike: every file begun shows its path, a status
// and its stages, and the count and the job's bar reach "5 of 5".
TEST_P(JobWindowCount, ShowsEachFileWithItsStagesAndCountsToTheEnd) {
    JobFolders job;
    job.settings(GetParam().side_by_side ? "threads=2\n" : "threads=1\n");
    job.side_by_side();
    const std::vector<std::string> sources = job.sources(5);
    testing::ScriptedMessageBoxes boxes({MessageAnswer::no});
    RecordingOpener desktop;
    QtJobWindow window(desktop.opener(), boxes);
    ProgressWindow& shown = window.window();

    // After each file shown: its stages, until the next file is shown.
    std::vector<QString> counts;
    std::vector<std::vector<int>> bars;
    std::vector<std::vector<QString>> statuses;
    QObject::connect(&shown, &ProgressWindow::fileShown, &shown, [&](const QString& path) {
        EXPECT_FALSE(path.isEmpty());
        counts.push_back(shown.jobCountText());
        bars.emplace_back();
        statuses.emplace_back();
    });
    QObject::connect(&shown, &ProgressWindow::barChanged, &shown, [&](int position) {
        ASSERT_FALSE(bars.empty());
        bars.back().push_back(position);
    });
    QObject::connect(&shown, &ProgressWindow::statusChanged, &shown, [&](const QString& text) {
        ASSERT_FALSE(statuses.empty());
        statuses.back().push_back(text);
    });
    EXPECT_EQ(run_job_in_window(
                  window,
                  [&](JobWindow& job_window) {
                      return run_job(job.environment, RunArguments{{"Y"}}, &job_window).code;
                  }),
              job_end::normal);

    EXPECT_EQ(entry_names(job.out()).size(), sources.size());
    ASSERT_EQ(bars.size(), sources.size());
    // The count shown with each file: the files begun by then. (The count is set just after the
    // path, so with the path it still shows the count before.)
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(statuses[i].empty());
        ASSERT_GE(bars[i].size(), 2u);
        EXPECT_EQ(bars[i][0], 5);
        EXPECT_EQ(bars[i][1], 15);
        EXPECT_EQ(counts[i], QString::number(i) + " of 5");
    }
    // The file shown last goes all the way.
    EXPECT_EQ(bars.back().back(), 100);
    EXPECT_EQ(statuses.back().back(), "Writing...");
    // The window, closed after the question, keeps what it showed last.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(shown.jobCountText(), "5 of 5");
    EXPECT_EQ(shown.jobBarPosition(), 5);
    EXPECT_EQ(shown.findChild<QProgressBar*>("jobBar")->maximum(), 5);
    EXPECT_EQ(shown.statusText(), "Writing...");
    EXPECT_FALSE(shown.fileText().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(JobWindowRun, JobWindowCount,
                         ::testing::Values(CountCase{"OneAtATime", false},
                                           CountCase{"SideBySide", true}),
                         [](const ::testing::TestParamInfo<CountCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace pixavo

#include "run_with_window.h"

#include "gui_thread.h"
#include "log_question.h"
#include "qt_job_window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>
#include <thread>

namespace pixavo {

namespace {

// Runs `work` on a thread of its own while this thread, the GUI thread, processes events; returns
// its result or throws its exception again. `context` lives on this thread until the end.
int run_beside_events(QObject& context, const std::function<int()>& work) {
    Q_ASSERT(QCoreApplication::instance() != nullptr);
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    bool done = false; // touched on the GUI thread only
    int result = 0;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            result = work();
        } catch (...) {
            failure = std::current_exception();
        }
        post_later(context, [&] { done = true; });
    });
    // Events are processed here rather than in a QEventLoop::exec(), which returns at once after
    // QCoreApplication::exit() while the work may still be waiting for the GUI thread.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    worker.join();

    if (failure) {
        std::rethrow_exception(failure);
    }
    return result;
}

// Each job's window made and removed on the GUI thread, the job run on the caller's.
class RunWindows final : public JobWindows {
public:
    RunWindows(QObject& gui, LogQuestion& question, std::stop_source cancel)
        : gui(gui), question(question), cancel(std::move(cancel)) {}

    int run_job(const WindowedJob& job, EndQuestion when) override {
        std::unique_ptr<QtJobWindow> window;
        run_and_wait(gui, [&] { window = std::make_unique<QtJobWindow>(question, when, cancel); });
        const auto remove = [&] { run_and_wait(gui, [&] { window.reset(); }); };
        try {
            const int result = job(*window);
            remove();
            return result;
        } catch (...) {
            remove();
            throw;
        }
    }

private:
    QObject& gui;
    LogQuestion& question;
    std::stop_source cancel;
};

} // namespace

int run_job_in_window(QtJobWindow& window, const WindowedJob& job, std::stop_token stop) {
    const std::stop_callback dismiss(stop, [&window] { window.dismiss(); });
    return run_beside_events(window.window(), [&] { return job(window); });
}

int run_job_in_window(WindowedJob job, std::stop_token stop) {
    QtJobWindow window;
    return run_job_in_window(window, job, std::move(stop));
}

int run_with_windows(const WindowedRun& run, LogQuestion& question, std::stop_token stop,
                     std::stop_source cancel) {
    QObject gui; // of this thread
    RunWindows windows(gui, question, std::move(cancel));
    const std::stop_callback dismiss(stop, [&question] { question.dismiss(); });
    return run_beside_events(gui, [&] {
        const int code = run(windows);
        // A run that fails ends at once: a question still up goes (after a Cancel the code is 0,
        // and the question waits for its answer).
        if (code != 0) {
            question.dismiss();
        }
        return code;
    });
}

} // namespace pixavo

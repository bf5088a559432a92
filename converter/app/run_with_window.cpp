#include "run_with_window.h"

#include "qt_job_window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <thread>

namespace pixavo {

int run_job_in_window(QtJobWindow& window, const WindowedJob& job, std::stop_token stop) {
    Q_ASSERT(QCoreApplication::instance() != nullptr);
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    const std::stop_callback dismiss(stop, [&window] { window.dismiss(); });

    bool jobDone = false; // touched on the GUI thread only
    int result = 0;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            result = job(window);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(
            &window.window(), [&] { jobDone = true; }, Qt::QueuedConnection);
    });
    // Events are processed here rather than in a QEventLoop::exec(), which returns at once after
    // QCoreApplication::exit() while the job may still be waiting for the GUI thread.
    while (!jobDone) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    worker.join();

    if (failure) {
        std::rethrow_exception(failure);
    }
    return result;
}

int run_job_in_window(WindowedJob job, std::stop_token stop) {
    QtJobWindow window;
    return run_job_in_window(window, job, std::move(stop));
}

} // namespace pixavo

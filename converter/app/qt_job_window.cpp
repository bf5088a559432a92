#include "qt_job_window.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <thread>
#include <utility>

namespace pixavo {

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Runs `call` on the thread of `context` and returns when it has run there.
template <typename Call> void runAndWait(QObject& context, Call call) {
    if (QThread::currentThread() == context.thread()) {
        call();
    } else {
        QMetaObject::invokeMethod(&context, std::move(call), Qt::BlockingQueuedConnection);
    }
}

// Runs `call` on the thread of `context`: at once there, queued from any other thread.
template <typename Call> void post(QObject& context, Call call) {
    QMetaObject::invokeMethod(&context, std::move(call), Qt::AutoConnection);
}

} // namespace

void QtJobWindow::WindowProgress::show_file(std::string_view path) {
    runAndWait(window, [w = &window, text = fromUtf8(path)] { w->showFile(text); });
}

void QtJobWindow::WindowProgress::set_status(std::string_view text) {
    post(window, [w = &window, text = fromUtf8(text)] { w->setStatus(text); });
}

void QtJobWindow::WindowProgress::set_bar(int position) {
    post(window, [w = &window, position] { w->setBar(position); });
}

void QtJobWindow::WindowProgress::pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

QtJobWindow::QtJobWindow(UrlOpener opener, MessageBoxes& boxes)
    : opener(std::move(opener)), boxes(boxes) {}

QtJobWindow::~QtJobWindow() {
    if (progressWindow.isVisible()) {
        progressWindow.closeWindow();
    }
}

UrlOpener QtJobWindow::defaultOpener() {
    return desktop_opener();
}

Progress& QtJobWindow::progress() {
    return windowProgress;
}

void QtJobWindow::open() {
    runAndWait(progressWindow, [this] { progressWindow.show(); });
}

void QtJobWindow::finish(const std::filesystem::path& job_log) {
    runAndWait(progressWindow, [this, &job_log] { askAboutLog(job_log); });
}

void QtJobWindow::dismiss() {
    dismissed = true;
    // Run on the GUI thread after the question was put up, if it was: it is checked there first.
    post(progressWindow, [this] { closeModalWidget(); });
}

void QtJobWindow::closeModalWidget() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
    }
}

void QtJobWindow::askAboutLog(const std::filesystem::path& job_log) {
    if (dismissed) {
        progressWindow.closeWindow();
        return;
    }
    const Message question{"Pixavo_imgmill",
                           "The conversion process is finished.\n\n"
                           "Would you like to see the log file ?",
                           MessageIcon::question, MessageButtons::yes_no, "logQuestion"};
    if (boxes.show(&progressWindow, question) == MessageAnswer::yes && !dismissed) {
        showLog(job_log);
    }
    progressWindow.closeWindow();
}

void QtJobWindow::showLog(const std::filesystem::path& job_log) {
    open_job_log_and_wait(progressWindow, job_log, opener, boxes,
                          {"Pixavo_imgmill", "No log file found in your temp folder",
                           MessageIcon::information, MessageButtons::ok, "logNotFound"},
                          log_open_patience);
}

} // namespace pixavo

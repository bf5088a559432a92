/*
 * Carries a job's calls, from whichever thread they come, to the thread of the progress window.
 * Opening, finishing and announcing a file wait until the window has acted, while status, bar and
 * total are only posted. Cancel travels the other way, as a flag and a stop request. Whether
 * finish() waits for the answer to the log question depends on the EndQuestion value.
 */
#include "qt_job_window.h"

#include "gui_thread.h"

#include <chrono>
#include <thread>
#include <utility>

namespace pixavo {

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void QtJobWindow::WindowProgress::show_file(std::string_view path) {
    count.begin();
    // The count is read on the calling thread and the lambda carries copies, so the GUI thread
    // does not touch it.
    run_and_wait(window,
                 [w = &window, text = fromUtf8(path), shown = QString::fromStdString(count.text()),
                  begun = count.begun(), total = count.total()] {
                     w->showFile(text);
                     w->setJobCount(shown, begun, total);
                 });
}

void QtJobWindow::WindowProgress::set_status(std::string_view text) {
    // The text is copied into a QString because post may return before the lambda runs, when the
    // caller's characters may be gone.
    post(window, [w = &window, text = fromUtf8(text)] { w->setStatus(text); });
}

void QtJobWindow::WindowProgress::set_bar(int position) {
    post(window, [w = &window, position] { w->setBar(position); });
}

void QtJobWindow::WindowProgress::pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void QtJobWindow::WindowProgress::set_total(unsigned files) {
    count.set_total(files);
    post(window, [w = &window, shown = QString::fromStdString(count.text()), files] {
        w->setJobCount(shown, 0, files);
    });
}

QtJobWindow::QtJobWindow(UrlOpener opener, MessageBoxes& boxes, std::stop_source cancel)
    : ownQuestion(std::in_place, std::move(opener), boxes), question(*ownQuestion),
      when(EndQuestion::awaited), cancel(std::move(cancel)) {
    connectCancel();
}

// The question is borrowed and has to outlive this window.
QtJobWindow::QtJobWindow(LogQuestion& question, EndQuestion when, std::stop_source cancel)
    : question(question), when(when), cancel(std::move(cancel)) {
    connectCancel();
}

QtJobWindow::~QtJobWindow() {
    // Covers a job that ends without finish().
    if (progressWindow.isVisible()) {
        progressWindow.closeWindow();
    }
}

void QtJobWindow::connectCancel() {
    // The flag before the request: a job that sees the stop finds the Cancel already noted.
    QObject::connect(&progressWindow, &ProgressWindow::cancelRequested, &progressWindow, [this] {
        cancelled_ = true;
        cancel.request_stop();
    });
}

UrlOpener QtJobWindow::defaultOpener() {
    return desktop_opener();
}

Progress& QtJobWindow::progress() {
    return windowProgress;
}

void QtJobWindow::open() {
    run_and_wait(progressWindow, [this] {
        progressWindow.show();
        question.bring_to_front(); // a scan's question still waiting stays in sight
    });
}

void QtJobWindow::finish(const std::filesystem::path& job_log) {
    if (when == EndQuestion::aside) {
        run_and_wait(progressWindow, [this] { progressWindow.closeWindow(); });
        question.ask_aside(job_log);
        return;
    }
    // The question needs the window as its owner, so the window closes only after the answer.
    // Capturing job_log by reference works because this call blocks until the lambda has run.
    run_and_wait(progressWindow, [this, &job_log] {
        question.ask_and_wait(progressWindow, job_log);
        progressWindow.closeWindow();
    });
}

void QtJobWindow::dismiss() {
    question.dismiss();
}

} // namespace pixavo

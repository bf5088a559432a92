#include "qt_job_window.h"

#include "log_viewer.h"

#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

namespace pixavo {

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString fromPath(const std::filesystem::path& path) {
    return QFile::decodeName(path.c_str());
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

QtJobWindow::QtJobWindow(UrlOpener opener) : opener(std::move(opener)) {}

QtJobWindow::~QtJobWindow() {
    if (progressWindow.isVisible()) {
        progressWindow.closeWindow();
    }
}

UrlOpener QtJobWindow::defaultOpener() {
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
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

void QtJobWindow::askAboutLog(const std::filesystem::path& job_log) {
    QMessageBox question(QMessageBox::Question, "Pixavo_imgmill",
                         "The conversion process is finished.\n\n"
                         "Would you like to see the log file ?",
                         QMessageBox::Yes | QMessageBox::No, &progressWindow);
    question.setObjectName("logQuestion");
    if (question.exec() == QMessageBox::Yes) {
        showLog(job_log);
    }
    progressWindow.closeWindow();
}

void QtJobWindow::showLog(const std::filesystem::path& job_log) {
    std::error_code error;
    if (!std::filesystem::exists(job_log, error)) {
        QMessageBox notFound(QMessageBox::Information, "Pixavo_imgmill",
                             "No log file found in your temp folder", QMessageBox::Ok,
                             &progressWindow);
        notFound.setObjectName("logNotFound");
        notFound.exec();
        return;
    }
    const QString file = fromPath(job_log);
    if (!opener(QUrl::fromLocalFile(file))) {
        LogViewer viewer(file, &progressWindow);
        viewer.exec();
    }
}

} // namespace pixavo

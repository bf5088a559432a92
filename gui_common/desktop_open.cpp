#include "desktop_open.h"

#include "help_viewer.h"
#include "log_viewer.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <system_error>
#include <utility>

namespace pixavo {

namespace {

// One run of xdg-open, a child of the object the opening belongs to. It deletes itself once the
// outcome is told; deleted with its owner while xdg-open still runs, it kills xdg-open and waits
// for its end, telling nothing.
class DesktopOpening final : public QProcess {
public:
    DesktopOpening(QObject& context, OpenOutcome outcome)
        : QProcess(&context), outcome(std::move(outcome)) {
        // Nothing to read from, and no pipe that could fill up: xdg-open and the program it
        // starts (which may outlive this process) write to the null device.
        setStandardInputFile(QProcess::nullDevice());
        setStandardOutputFile(QProcess::nullDevice());
        setStandardErrorFile(QProcess::nullDevice());
        connect(this, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            tell(status == QProcess::NormalExit && code == 0);
        });
        connect(this, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                tell(false);
            }
        });
    }

    ~DesktopOpening() override {
        if (state() != QProcess::NotRunning) {
            // Only xdg-open's own process ends: a viewer it has started runs on by itself.
            blockSignals(true);
            kill();
            waitForFinished(10000);
        }
    }

    DesktopOpening(const DesktopOpening&) = delete;
    DesktopOpening& operator=(const DesktopOpening&) = delete;

private:
    void tell(bool opened) {
        if (!outcome) {
            return;
        }
        const OpenOutcome told = std::exchange(outcome, nullptr);
        deleteLater();
        told(opened);
    }

    OpenOutcome outcome;
};

QDialog* make_viewer(const QUrl& url, OwnViewer viewer, QWidget* owner) {
    if (viewer == OwnViewer::html) {
        return new HelpViewer(url, owner);
    }
    return new LogViewer(url.toLocalFile(), owner);
}

// The outcome of opening `url`, or none when it is still running after `patience`; then it is
// given up.
std::optional<bool> open_and_wait(const UrlOpener& opener, const QUrl& url,
                                  std::chrono::milliseconds patience) {
    std::optional<bool> outcome;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Destroyed first, so that an opening given up here tells nothing to what goes next.
    QObject context;
    opener(url, context, [&](bool opened) {
        outcome = opened;
        loop.quit();
    });
    if (!outcome) {
        deadline.start(patience);
        loop.exec();
    }
    return outcome;
}

} // namespace

UrlOpener desktop_opener() {
    return [](const QUrl& url, QObject& context, OpenOutcome outcome) {
        auto* opening = new DesktopOpening(context, std::move(outcome));
        opening->start(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
    };
}

QUrl file_url(const std::filesystem::path& file) {
    return QUrl::fromLocalFile(QFile::decodeName(file.c_str()));
}

void open_or_view(QWidget& owner, const QUrl& url, const UrlOpener& opener, OwnViewer viewer) {
    opener(url, owner, [owner = QPointer<QWidget>(&owner), url, viewer](bool opened) {
        if (opened || owner.isNull() || !QFileInfo::exists(url.toLocalFile())) {
            return;
        }
        QDialog* shown = make_viewer(url, viewer, owner);
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->show();
    });
}

void open_job_log(QWidget& owner, const std::filesystem::path& log, const UrlOpener& opener,
                  MessageBoxes& boxes, const Message& not_found) {
    std::error_code error;
    if (!std::filesystem::exists(log, error)) {
        boxes.show(&owner, not_found);
        return;
    }
    open_or_view(owner, file_url(log), opener, OwnViewer::plain_text);
}

void open_job_log_and_wait(QWidget& owner, const std::filesystem::path& log,
                           const UrlOpener& opener, MessageBoxes& boxes, const Message& not_found,
                           std::chrono::milliseconds patience) {
    std::error_code error;
    if (!std::filesystem::exists(log, error)) {
        boxes.show(&owner, not_found);
        return;
    }
    const std::optional<bool> opened = open_and_wait(opener, file_url(log), patience);
    if (opened && !*opened) {
        LogViewer viewer(QFile::decodeName(log.c_str()), &owner);
        viewer.exec();
    }
}

} // namespace pixavo

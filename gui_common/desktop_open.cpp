#include "desktop_open.h"

#include "log_viewer.h"

#include <QDesktopServices>
#include <QFile>

#include <system_error>

namespace pixavo {

UrlOpener desktop_opener() {
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QUrl file_url(const std::filesystem::path& file) {
    return QUrl::fromLocalFile(QFile::decodeName(file.c_str()));
}

void open_job_log(QWidget* owner, const std::filesystem::path& log, const UrlOpener& opener,
                  MessageBoxes& boxes, const Message& not_found) {
    std::error_code error;
    if (!std::filesystem::exists(log, error)) {
        boxes.show(owner, not_found);
        return;
    }
    if (!opener(file_url(log))) {
        LogViewer viewer(QFile::decodeName(log.c_str()), owner);
        viewer.exec();
    }
}

} // namespace pixavo

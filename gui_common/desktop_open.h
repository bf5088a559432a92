// Opening files with the desktop's default application, and the job log with its fall-backs.
#pragma once

#include "message_box.h"

#include <QUrl>

#include <filesystem>
#include <functional>

class QWidget;

namespace pixavo {

// Opens a URL with the desktop's default application; false when none could be started.
using UrlOpener = std::function<bool(const QUrl&)>;

// QDesktopServices::openUrl.
UrlOpener desktop_opener();

// The file URL of a local path.
QUrl file_url(const std::filesystem::path& file);

// Opens a job log: `not_found` when the file does not exist, else the desktop's application for
// it, else the program's own read-only viewer, modal over `owner`.
void open_job_log(QWidget* owner, const std::filesystem::path& log, const UrlOpener& opener,
                  MessageBoxes& boxes, const Message& not_found);

} // namespace pixavo

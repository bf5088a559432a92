// Opening files with the desktop's default application, and the program's own read-only viewers
// for when the desktop cannot show them.
#pragma once

#include "message_box.h"

#include <QUrl>

#include <chrono>
#include <filesystem>
#include <functional>

class QObject;
class QWidget;

namespace pixavo {

// Told once, on the GUI thread, how an opening ended: true when the desktop's program showed the
// file, false when the desktop could not show it.
using OpenOutcome = std::function<void(bool opened)>;

// Starts opening a URL with the desktop's default application and returns at once; the outcome
// comes later (or already during the call). The opening belongs to `context`: when `context` is
// destroyed first, the opening is given up and `outcome` is never called. Call it on the GUI
// thread.
using UrlOpener = std::function<void(const QUrl& url, QObject& context, OpenOutcome outcome)>;

// Runs `xdg-open <url>`: opened when it exits with 0; not opened when it cannot be started, dies
// by a signal or exits with another code (no program for the file, the program failed). Its input
// is closed and its output goes to the null device. Given up, it is killed; a program it has
// started keeps running.
UrlOpener desktop_opener();

// The file URL of a local path.
QUrl file_url(const std::filesystem::path& file);

// The program's own view of a file.
enum class OwnViewer { plain_text, html };

// Opens `url` (a local file, maybe with an anchor) with `opener`. When the desktop cannot show
// it, shows the file in the program's own read-only viewer, a window of `owner` (not modal, deleted
// when closed); a file that does not exist is not shown.
void open_or_view(QWidget& owner, const QUrl& url, const UrlOpener& opener, OwnViewer viewer);

// Opens a job log as open_or_view does, in the plain text viewer; `not_found` when the file does
// not exist.
void open_job_log(QWidget& owner, const std::filesystem::path& log, const UrlOpener& opener,
                  MessageBoxes& boxes, const Message& not_found);

// Opens a job log for a program that ends next: `not_found` when the file does not exist, else
// the desktop's application, waiting for its outcome up to `patience` while events are processed;
// when the desktop could not show it, the program's own viewer, modal over `owner`. An opening
// still running after `patience` is given up (xdg-open ends, the program it started stays).
void open_job_log_and_wait(QWidget& owner, const std::filesystem::path& log,
                           const UrlOpener& opener, MessageBoxes& boxes, const Message& not_found,
                           std::chrono::milliseconds patience);

} // namespace pixavo

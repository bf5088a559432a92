#include "log_question.h"

#include "gui_thread.h"

#include <QApplication>

#include <utility>

namespace pixavo {

namespace {

Message log_not_found() {
    return {"Pixavo_imgmill", "No log file found in your temp folder", MessageIcon::information,
            MessageButtons::ok, "logNotFound"};
}

} // namespace

LogQuestion::LogQuestion(UrlOpener opener, MessageBoxes& boxes)
    : opener_(std::move(opener)), boxes_(boxes) {}

bool LogQuestion::answered_yes(QWidget* owner, bool blocks_other_windows) {
    if (dismissed_) {
        return false;
    }
    Message question{"Pixavo_imgmill",
                     "The conversion process is finished.\n\n"
                     "Would you like to see the log file ?",
                     MessageIcon::question, MessageButtons::yes_no, "logQuestion"};
    question.application_modal = blocks_other_windows;
    asking_ = true;
    const MessageAnswer answer = boxes_.show(owner, question);
    asking_ = false;
    return answer == MessageAnswer::yes && !dismissed_;
}

void LogQuestion::ask_and_wait(QWidget& owner, const std::filesystem::path& job_log) {
    if (answered_yes(&owner, true)) {
        open_job_log_and_wait(owner, job_log, opener_, boxes_, log_not_found(), log_open_patience);
    }
}

void LogQuestion::ask_aside(const std::filesystem::path& job_log) {
    post_later(viewer_owner_, [this, job_log] {
        // One question at a time: while one is up, a later cycle's end asks nothing. The log
        // holds the reports of every cycle, so the question up opens the later ones too, and a
        // scan left alone does not pile up a box per cycle.
        if (asking_) {
            return;
        }
        // The box's own event loop runs here, on the GUI thread, which so goes on serving the
        // next cycles while it waits.
        if (answered_yes(nullptr, false)) {
            open_job_log(viewer_owner_, job_log, opener_, boxes_, log_not_found());
        }
    });
}

void LogQuestion::bring_to_front() {
    if (!asking_) {
        return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
    }
}

void LogQuestion::dismiss() {
    dismissed_ = true;
    // Run on the GUI thread after the question was put up, if it was: it is checked there first.
    post(viewer_owner_, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
}

} // namespace pixavo

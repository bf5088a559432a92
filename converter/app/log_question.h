// The question at the end of an interactive job whether to show the job log, and showing the log on
// Yes. One job asks over its progress window and waits for the answer; a scan asks aside, so that
// its next cycles run while the question waits.
#pragma once

#include "desktop_open.h"
#include "message_box.h"

#include <QWidget>

#include <atomic>
#include <chrono>
#include <filesystem>

namespace pixavo {

class LogQuestion {
public:
    // Create it on the GUI thread. `opener` opens the job log when the user asks for it.
    LogQuestion(UrlOpener opener, MessageBoxes& boxes);
    LogQuestion(const LogQuestion&) = delete;
    LogQuestion& operator=(const LogQuestion&) = delete;

    // On the GUI thread: asks over `owner` and returns when the user has answered; on Yes opens
    // the log. The program ends next, so the desktop's outcome is awaited for a few seconds only
    // (log_open_patience): when the desktop could not show the log by then, the program's own
    // viewer shows it; an application still starting is left to go on.
    void ask_and_wait(QWidget& owner, const std::filesystem::path& job_log);

    // From any thread, for a scan cycle: returns at once, and the GUI thread asks in a box of its
    // own that holds up no other window (the next cycles' progress windows stay live beside it);
    // on Yes the log opens while the program goes on.
    void ask_aside(const std::filesystem::path& job_log);

    // Whether a question is up (GUI thread).
    bool asking() const { return asking_; }

    // On the GUI thread: a question that is up comes in front again, over a window shown since
    // (the next cycle's progress window, which comes to the front when it is shown).
    void bring_to_front();

    // From any thread: the question up, and the log it opens, are closed as if answered No, and no
    // question is asked any more. It only posts to the GUI thread.
    void dismiss();

    static constexpr std::chrono::milliseconds log_open_patience{3000};

private:
    // The box, whatever its owner; true on Yes while not dismissed.
    bool answered_yes(QWidget* owner, bool blocks_other_windows);

    UrlOpener opener_;
    MessageBoxes& boxes_;
    QWidget viewer_owner_; // never shown: owns the log openings and viewers of ask_aside
    std::atomic<bool> dismissed_{false};
    bool asking_ = false; // GUI thread only
};

} // namespace pixavo

// The job window of an interactive run: the progress window, fed from the thread that runs the
// job, its Cancel, and the question at the end whether to show the job log.
#pragma once

#include "desktop_open.h"
#include "log_question.h"
#include "message_box.h"
#include "model/job_window.h"
#include "progress_window.h"
#include "run_with_window.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>

namespace pixavo {

class QtJobWindow final : public JobWindow {
public:
    // Create it on the GUI thread. `opener` opens the job log when the user asks for it; the
    // question waits for its answer. Cancel requests `cancel`.
    explicit QtJobWindow(UrlOpener opener = defaultOpener(),
                         MessageBoxes& boxes = desktop_message_boxes(),
                         std::stop_source cancel = {});
    // The same with the question of a run of several jobs, asked as `when` says.
    QtJobWindow(LogQuestion& question, EndQuestion when, std::stop_source cancel);
    ~QtJobWindow() override;
    QtJobWindow(const QtJobWindow&) = delete;
    QtJobWindow& operator=(const QtJobWindow&) = delete;

    // Safe from any thread. Status, bar and count changes are queued to the GUI thread in the
    // order they are made; showing a file waits until the GUI thread has painted it; a pause
    // sleeps the calling thread.
    Progress& progress() override;

    // Shows the progress window, from any thread, and returns once it is shown.
    void open() override;

    // Closes the window after the question: asked over it, waiting for the answer (and opening the
    // log on Yes: LogQuestion::ask_and_wait), or, for a scan cycle, asked aside
    // (LogQuestion::ask_aside) once the window is closed, without waiting.
    void finish(const std::filesystem::path& job_log) override;

    // True once the user pressed Cancel (or Escape, or asked the window to close).
    bool cancelled() const override { return cancelled_; }

    ProgressWindow& window() { return progressWindow; }

    // From any thread: the question at the end, and the log it opens, are closed as if answered
    // No (or not shown at all), so that the job can end. It only posts to the GUI thread.
    void dismiss();

    static UrlOpener defaultOpener();

    static constexpr std::chrono::milliseconds log_open_patience = LogQuestion::log_open_patience;

private:
    class WindowProgress final : public Progress {
    public:
        explicit WindowProgress(ProgressWindow& window) : window(window) {}
        void show_file(std::string_view path) override;
        void set_status(std::string_view text) override;
        void set_bar(int position) override;
        void pause(int milliseconds) override;
        void set_total(unsigned files) override;

    private:
        ProgressWindow& window;
        FileCount count; // the job's thread only
    };

    void connectCancel();

    ProgressWindow progressWindow;
    WindowProgress windowProgress{progressWindow};
    std::optional<LogQuestion> ownQuestion; // a window of one job
    LogQuestion& question;
    EndQuestion when;
    std::stop_source cancel;
    std::atomic<bool> cancelled_{false};
};

} // namespace pixavo

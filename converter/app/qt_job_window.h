// The job window of an interactive run: the progress window, fed from the thread that runs the
// job, and the question at the end whether to show the job log.
#pragma once

#include "desktop_open.h"
#include "message_box.h"
#include "model/job_window.h"
#include "progress_window.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

namespace pixavo {

class QtJobWindow final : public JobWindow {
public:
    // Create it on the GUI thread. `opener` opens the job log when the user asks for it.
    explicit QtJobWindow(UrlOpener opener = defaultOpener(),
                         MessageBoxes& boxes = desktop_message_boxes());
    ~QtJobWindow() override;
    QtJobWindow(const QtJobWindow&) = delete;
    QtJobWindow& operator=(const QtJobWindow&) = delete;

    // Safe from any thread. Status and bar changes are queued to the GUI thread in the order they
    // are made; showing a file waits until the GUI thread has painted it; a pause sleeps the
    // calling thread.
    Progress& progress() override;

    // Shows the progress window, from any thread, and returns once it is shown.
    void open() override;

    // Asks on the GUI thread, waiting there for the answer, whether to show the job log; opens it
    // on Yes, then closes the window. The program ends next, so the desktop's outcome is awaited
    // for a few seconds only (log_open_patience): when the desktop could not show the log by then,
    // the program's own viewer shows it; an application still starting is left to go on.
    void finish(const std::filesystem::path& job_log) override;

    ProgressWindow& window() { return progressWindow; }

    // From any thread: the question at the end, and the log it opens, are closed as if answered
    // No (or not shown at all), so that the job can end. It only posts to the GUI thread.
    void dismiss();

    static UrlOpener defaultOpener();

    static constexpr std::chrono::milliseconds log_open_patience{3000};

private:
    class WindowProgress final : public Progress {
    public:
        explicit WindowProgress(ProgressWindow& window) : window(window) {}
        void show_file(std::string_view path) override;
        void set_status(std::string_view text) override;
        void set_bar(int position) override;
        void pause(int milliseconds) override;

    private:
        ProgressWindow& window;
    };

    void askAboutLog(const std::filesystem::path& job_log);
    void closeModalWidget();
    void showLog(const std::filesystem::path& job_log);

    ProgressWindow progressWindow;
    WindowProgress windowProgress{progressWindow};
    UrlOpener opener;
    MessageBoxes& boxes;
    std::atomic<bool> dismissed{false};
};

} // namespace pixavo

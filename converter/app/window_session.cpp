// The window library's entry: a session with the window system of its own.
#include "window_session.h"

#include "log_question.h"
#include "shared_module.h"
#include "window_system.h"

#include <memory>

namespace pixavo {
namespace {

// Keeps the window system open for the session's lifetime, while each run gets a question of its
// own that its jobs share.
class QtWindowSession final : public WindowSession {
public:
    QtWindowSession(int argc, char** argv) : windows_(argc, argv) {}
    const WindowSystem& windows() const { return windows_; }
    int run(const WindowedRun& run, std::stop_token stop, std::stop_source cancel) override {
        // Can be a local: run_with_windows joins its worker and drops its stop callback before
        // returning, so neither outlasts the question they refer to.
        LogQuestion question(desktop_opener(), desktop_message_boxes());
        return run_with_windows(run, question, std::move(stop), std::move(cancel));
    }

private:
    WindowSystem windows_;
};

} // namespace
} // namespace pixavo

PIXAVO_MODULE_ENTRY pixavo::WindowSession*
pixavo_open_window_session(int* argc, char** argv, const pixavo::DisplayRefusal* refusal) {
    auto session = std::make_unique<pixavo::QtWindowSession>(*argc, argv);
    // The check needs the window system already constructed. On a refusal the unique_ptr still
    // owns the session and destroys it; otherwise ownership passes to the caller.
    return pixavo::refuse_without_display(session->windows(), *refusal) ? nullptr
                                                                        : session.release();
}

// The window library's entry: a session with the window system of its own.
#include "window_session.h"

#include "shared_module.h"
#include "window_system.h"

#include <memory>

namespace pixavo {
namespace {

class QtWindowSession final : public WindowSession {
public:
    QtWindowSession(int argc, char** argv) : windows_(argc, argv) {}
    const WindowSystem& windows() const { return windows_; }
    int run(const WindowedJob& job, std::stop_token stop) override {
        return run_job_in_window(job, std::move(stop));
    }

private:
    WindowSystem windows_;
};

} // namespace
} // namespace pixavo

PIXAVO_MODULE_ENTRY pixavo::WindowSession*
pixavo_open_window_session(int* argc, char** argv, const pixavo::DisplayRefusal* refusal) {
    auto session = std::make_unique<pixavo::QtWindowSession>(*argc, argv);
    return pixavo::refuse_without_display(session->windows(), *refusal) ? nullptr
                                                                        : session.release();
}

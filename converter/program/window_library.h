// The converter's windows for a run with a window: the window library beside the program, loaded
// when the run starts, and its window system, opened before the run touches anything.
#pragma once

#include "shared_module.h"
#include "window_session.h"

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace pixavo {

class WindowLibrary {
public:
    WindowLibrary();
    WindowLibrary(const WindowLibrary&) = delete;
    WindowLibrary& operator=(const WindowLibrary&) = delete;

    // False when the library cannot be loaded or has no entry; error() says why.
    bool loaded() const { return open_ != nullptr; }
    const std::string& error() const { return error_; }

    // Opens the window system with the program's arguments. When there is no display to show the
    // windows on, the refusal's message has been written to standard error and its exit code is
    // given back; nothing when the windows can be shown. Call it once, before the first run.
    std::optional<int> open(int& argc, char** argv, const DisplayRefusal& refusal);

    // Runs `run` with its jobs' windows, in the window system that open() opened
    // (WindowSession::run): `run` on a thread of its own, the windows served on this one. A
    // window's Cancel requests `cancel`; a request of `stop` closes the question.
    int run(const WindowedRun& run, std::stop_token stop, std::stop_source cancel);

private:
    SharedModule module_;
    OpenWindowSession open_ = nullptr;
    std::string error_;
    std::unique_ptr<WindowSession> session_; // before the library goes
};

} // namespace pixavo

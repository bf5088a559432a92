// The converter's windows as a library of their own (pixavo_imgmill_window.so beside the
// programs), loaded only by a run with a window: a run without one, and every conversion worker,
// starts without the window system's libraries.
#pragma once

#include "display_platforms.h"
#include "run_with_window.h"

#include <stop_token>

namespace pixavo {

// The window system of one run, open from the first job with a window to the end of the run.
class WindowSession {
public:
    virtual ~WindowSession() = default;
    // Runs `job` with a progress window of its own (run_job_in_window) and returns its result; a
    // request of `stop` closes the window's question.
    virtual int run(const WindowedJob& job, std::stop_token stop) = 0;
};

// The library's one entry, which opens the window system for the program's arguments. When there
// is no display to show the windows on (none is named, or the one named cannot be reached) it
// writes the refusal's message to standard error (refuse_without_display) and gives no session.
// The library's file is suite_file::window_library.
inline constexpr const char* open_window_session_entry = "pixavo_open_window_session";
using OpenWindowSession = WindowSession* (*)(int* argc, char** argv, const DisplayRefusal* refusal);

} // namespace pixavo

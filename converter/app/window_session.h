// The converter's windows as a library of their own (pixavo_imgmill_window.so beside the
// programs), loaded only by a run with a window: a run without one, and every conversion worker,
// starts without the window system's libraries.
#pragma once

#include "display_platforms.h"
#include "run_with_window.h"

#include <stop_token>

namespace pixavo {

// The window system of one run, open from before its first job to the end of the run.
class WindowSession {
public:
    virtual ~WindowSession() = default;
    // Runs `run`, the whole run with its jobs' windows, on a thread of its own while the calling
    // thread serves the windows (run_with_windows), and returns its result. The end questions
    // belong to the session: one at a time, and a scan's do not hold it up. A window's Cancel
    // requests `cancel`; a request of `stop` (from outside) closes the question.
    virtual int run(const WindowedRun& run, std::stop_token stop, std::stop_source cancel) = 0;
};

// The library's one entry, which opens the window system for the program's arguments. When there
// is no display to show the windows on (none is named, or the one named cannot be reached) it
// writes the refusal's message to standard error (refuse_without_display) and gives no session.
// The library's file is suite_file::window_library.
inline constexpr const char* open_window_session_entry = "pixavo_open_window_session";
using OpenWindowSession = WindowSession* (*)(int* argc, char** argv, const DisplayRefusal* refusal);

} // namespace pixavo

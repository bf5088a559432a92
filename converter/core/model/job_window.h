// What an interactive job shows: its progress, and at its end the question whether to open the
// job log. The converter's window provides it; the core never depends on a window system.
#pragma once

#include "model/progress.h"

#include <filesystem>

namespace pixavo {

class JobWindow {
public:
    virtual ~JobWindow() = default;
    // Shows the window; a job calls it once it knows that it will convert.
    virtual void open() = 0;
    virtual Progress& progress() = 0;
    // Asks whether to show the job log, opens it on Yes, and closes the window. Returns when the
    // user has answered, or, in a scan, once the question is handed to the window system (a scan
    // goes on while its question waits).
    virtual void finish(const std::filesystem::path& job_log) = 0;
    // From any thread: whether the user asked the job to stop (Cancel in the window). The window
    // requests the job's stop then; a job that sees its stop and this ends as a whole, with its
    // summary and its question, unlike a stop from outside.
    virtual bool cancelled() const { return false; }
};

} // namespace pixavo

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
    // user has answered.
    virtual void finish(const std::filesystem::path& job_log) = 0;
};

} // namespace pixavo

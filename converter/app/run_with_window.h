// Running interactive jobs: the jobs work on a thread of their own while the GUI thread keeps the
// progress windows live (painted, movable, Cancel pressable) and answers the jobs' requests.
#pragma once

#include "model/job_window.h"

#include <functional>
#include <stop_token>

namespace pixavo {

class LogQuestion;
class QtJobWindow;

using WindowedJob = std::function<int(JobWindow&)>;

// How a job's end question is asked: waited for (the run ends next), or aside, for a scan cycle,
// whose next cycles run while the question waits.
enum class EndQuestion { awaited, aside };

// The windows of the jobs of one run.
class JobWindows {
public:
    virtual ~JobWindows() = default;
    // Runs `job` on the calling thread (not the GUI thread) with a progress window of its own
    // (the job opens it once it knows it will convert), asking the end question as `when` says;
    // returns the job's result. The window is gone when this returns.
    virtual int run_job(const WindowedJob& job, EndQuestion when) = 0;
};

using WindowedRun = std::function<int(JobWindows&)>;

// Runs `job` on a worker thread with `window` and processes GUI events until the job returns;
// returns the job's result. An exception of the job is thrown again here. A request of `stop`
// dismisses the window's question (QtJobWindow::dismiss), so that a job that sees the stop can
// end. Call it on the GUI thread, with the application object in place.
int run_job_in_window(QtJobWindow& window, const WindowedJob& job, std::stop_token stop = {});

// The same with a window of its own, which is gone when this returns.
int run_job_in_window(WindowedJob job, std::stop_token stop = {});

// Runs `run` (a whole run of the converter, its scan loop too) on a thread of its own and
// processes GUI events on this one, the GUI thread, until it returns, between its jobs too;
// returns its result, or throws its exception again. Every job's window asks `question`, and its
// Cancel requests `cancel`. A request of `stop` (a stop from outside) dismisses the question, and
// so does a result other than 0 (the run failed and ends at once).
int run_with_windows(const WindowedRun& run, LogQuestion& question, std::stop_token stop,
                     std::stop_source cancel);

} // namespace pixavo

// Running an interactive job: the job works on a thread of its own while the GUI thread keeps the
// progress window live (painted, movable) and answers the job's requests.
#pragma once

#include "model/job_window.h"

#include <functional>
#include <stop_token>

namespace pixavo {

class QtJobWindow;

using WindowedJob = std::function<int(JobWindow&)>;

// Runs `job` on a worker thread with `window` (the job opens it once it knows it will convert) and
// processes GUI events until the job returns; returns the job's result. An exception of the job is
// thrown again here. A request of `stop` dismisses the window's question (QtJobWindow::dismiss),
// so that a job that sees the stop can end. Call it on the GUI thread, with the application object
// in place.
int run_job_in_window(QtJobWindow& window, const WindowedJob& job, std::stop_token stop = {});

// The same with a window of its own, which is gone when this returns.
int run_job_in_window(WindowedJob job, std::stop_token stop = {});

} // namespace pixavo

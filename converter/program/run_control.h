// The converter from start to end: one converter at a time, the library started once, the job log
// emptied, the scanning record cleared, then one job or the scan loop.
#pragma once

#include "run_job.h"

#include <functional>

namespace pixavo {

// Runs one job (one scan cycle) and returns its job_end code.
using CycleRunner = std::function<int(const JobEnvironment&)>;

// Exit codes beyond the jobs' own.
namespace converter_exit {
inline constexpr int already_running = 0;
} // namespace converter_exit

// Starts the converter and runs its jobs with `run_cycle`; returns the process's exit code:
// 0 at a normal end or when another converter is running, 1 when the job log cannot be used,
// 100 or 101 when a job finds no source or no target folder.
// `worker` starts the processes that convert side by side.
int run_converter(const CycleRunner& run_cycle, const WorkerCommand& worker);

} // namespace pixavo

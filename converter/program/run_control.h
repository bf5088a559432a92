// The converter from start to end: one converter at a time, the library started once, the job log
// emptied, the scanning record cleared, then one job or the scan loop.
#pragma once

#include "jobs/run_job.h"
#include "profile.h"
#include "scan_loop.h"

#include <functional>
#include <stop_token>

namespace pixavo {

// Runs one job (one scan cycle) and returns its job_end code.
using CycleRunner = std::function<int(const JobEnvironment&)>;

// Exit codes beyond the jobs' own.
namespace converter_exit {
inline constexpr int already_running = 0;
inline constexpr int usage = 2; // arguments the program does not take; nothing is touched
} // namespace converter_exit

// The scan delay in minutes as the settings give it, read once at the start of a scan.
int scan_delay_minutes(const IniDocument& settings);

// Starts the converter and runs its jobs of run kind `kind` with `run_cycle`; returns the
// process's exit code: 0 at a normal end or when another converter is running (of the same
// settings file, or of the same user; said on standard error) and the run is a job or a scan; a
// single-file run converts its file beside the other converter all the same, without emptying or
// writing the job log and without touching the scanning record. Otherwise the job_end code of the
// job (1 when the job log cannot be used, 100 or 101 when a job finds no source or no target
// folder, 3 to 6 when a single-file run wrote no output). A settings file that the user may not
// trust (settings_file_refusal) is said on standard error and ends the run before anything is
// touched, with 100 as for settings without a source folder (6 for a single-file run, as for
// settings that refuse its conversion). Other trouble with the settings file is said on standard
// error; the run goes on. With scanning on in the settings the jobs repeat in the
// scan loop, except a single-file run, which is one job; with convert_on_arrival on as well, the
// source tree is watched and a cycle starts as soon as a file arrives there (WatchedArrivals).
// `worker` starts the processes that convert side by side. A request of `stop` ends the run: the
// job in progress sees it between its steps and returns, no further scan cycle begins, and the wait
// between cycles ends at once; the code is then that of the last job (0 for a stopped one). A scan
// that ends on a stop empties its [PROCESS] ID when the file still names this process.
int run_converter(RunKind kind, const CycleRunner& run_cycle, const WorkerCommand& worker,
                  std::stop_token stop = {});

} // namespace pixavo

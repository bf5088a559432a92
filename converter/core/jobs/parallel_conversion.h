// Converting the sources of a job side by side in worker processes, with the job's report and
// effects as they would be one source after another: each source's log lines come together and in
// the order in which the sources were found, and two sources that would write the same output or
// move to the same place are never converted at the same time (the later one goes after).
//
// Worker processes rather than threads, because some of the library's writers (PNG) let only one
// thread of a process encode at a time.
#pragma once

#include "conversion.h"

#include <string>
#include <vector>

namespace pixavo {

// How to start a worker: a program and its arguments, to which the number of threads the library
// may use in it is added; the worker serves conversions on its standard input and output
// (serve_conversions).
struct WorkerCommand {
    std::vector<std::string> argv;
};

// The number of conversions at once for the PARAMS/threads setting: 0 means one per core.
unsigned conversions_at_once(int threads_setting);

// Converts `sources` in order with up to `workers` worker processes started with `command`, each
// worker reading the settings from `settings_text` (the settings file's text as the job read it).
// Every source counts as converted in `context`'s sense: its lines are in the log afterwards.
void convert_side_by_side(ConversionContext& context, const std::string& settings_text,
                          const std::vector<std::string>& sources, unsigned workers,
                          const WorkerCommand& command);

// The worker's side: reads the settings text, then converts each source it is sent and answers
// with the source's log lines, until its input ends. Returns the process's exit code.
int serve_conversions(int input, int output);

} // namespace pixavo

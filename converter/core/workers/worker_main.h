// The worker's side of a job: a process that converts the plans it is sent and answers each.
#pragma once

#include "model/job_settings.h"
#include "model/progress.h"
#include "model/source_plan.h"
#include "placing/temporary_files.h"

#include <stop_token>
#include <string>

namespace pixavo {

// Converts one plan with its lines in a log of its own: the source's answer (protocol.h), or for
// a page its result. The job does the same for a source it converts itself. Once `stop` is
// requested, the output is not placed.
std::string serve_plan(const JobSettings& settings, const SourcePlan& plan, Progress& progress,
                       StaleTemporaries* stale_temporaries, const std::stop_token& stop);

// Reads the settings text, then converts each plan it is sent and answers with the source's log
// lines once the source is finished (for a page: the page's result), or joins the document it is
// sent, until its input ends. Each plan waits at the conversion gate first (conversion_gate.h),
// which holds nothing unless the environment names one. `stop` is the worker's own stop: a plan
// that meets it at the gate is not converted, and no output or document is placed once it is
// requested. Returns the process's exit code.
int serve_conversions(int input, int output, const std::stop_token& stop);

} // namespace pixavo

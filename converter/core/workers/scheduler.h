// Converting the planned sources of a job in worker processes, one at a time or side by side, or,
// without a worker, one after another in this process, with the same report and effects either
// way. Side by side, the sources are handed out in list order, the list's last few largest first,
// while their foretold memory fits in the run's budget, a smaller one that fits going ahead of one
// that waits for memory (hand_out_rule.h). Each source's log lines come together and in the order
// of the list, and two sources that would write the same output or move to the same place are never
// converted at the same time (the later one goes after).
//
// A worker that has not answered within its source's time limit (time_limit.h) is ended; the
// source is logged as not converted, with the reason, and keeps its place, and the list goes on
// with a new worker.
//
// Worker processes rather than threads, because some of the library's writers (PNG) let only one
// thread of a process encode at a time.
//
// A stop of the run's token is seen between sources: no source is handed out, moved or deleted
// afterwards, the workers are asked to stop (and killed when they take too long), and the lines
// of every source finished by then are written to the log, in order. A source that the stop cuts
// off gets no "converted" line, keeps its source file and leaves no output.
#pragma once

#include "conversions/combined_document.h"
#include "conversions/conversion.h"
#include "conversions/document_page.h"
#include "model/source_plan.h"
#include "workers/cores.h"
#include "workers/worker_process.h"

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace pixavo {

// How a job converts its list.
struct ConversionRun {
    unsigned at_once = 1;        // conversions at once, each in a worker of its own
    WorkerCommand worker;        // how to start a worker; none: one after another in this process
    std::string settings_text;   // the settings file's text as the job read it, for the workers
    bool bar_after_each = false; // the bar goes to 100 and the job pauses 100 ms after each file
    // A window shows the stages of each file, which only a conversion in this process reports: one
    // at a time then converts here.
    bool stages_shown = false;
    std::stop_token stop; // seen between sources; wakes the wait for the workers' answers
    // The memory the conversions side by side may take together (hand_out_rule.h); none: as many
    // as there are workers, whatever their size.
    std::optional<std::uint64_t> memory_budget;
};

// Converts the planned sources in order as `run` says. Every source counts as converted in
// `context`'s sense: its lines are in the log afterwards. Returns how many have their outcome in
// the log: all of them, unless a stop cut the list off (a source cut off after its conversion,
// whose output goes again, is not among them).
unsigned convert_planned(ConversionContext& context, const std::vector<SourcePlan>& plans,
                         const ConversionRun& run);

// Makes the pages of a combined document (plans with `page` set) as `run` says: side by side in
// workers, each page written to its page file as soon as it is made, and `ready` told of each in
// list order as soon as it and the pages before it are made. The results are by index. A page
// that is refused or fails (also when its worker runs out of time) ends the handing out, so the
// pages not yet begun then have no result;
// a stop ends the workers and logs nothing (the results are then of no use).
std::vector<std::optional<PageResult>> make_pages(ConversionContext& context,
                                                  const std::vector<SourcePlan>& pages,
                                                  const ConversionRun& run,
                                                  const PageReady& ready = {});

// Joins a combined document in a worker of its own, whose allocator is set up for large buffers,
// or here when no worker can be had. The result is that of join_document; a failure once the
// run's stop is requested.
Result<std::string> join_in_worker(const ConversionRun& run, const JoinPlan& plan);

} // namespace pixavo

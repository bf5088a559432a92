#include "workers/scheduler.h"

#include "placing/file_placement.h"
#include "stop/stop_request.h"
#include "workers/cores.h"
#include "workers/hand_out_rule.h"
#include "workers/huge_pages_rule.h"
#include "workers/picture_memory.h"
#include "workers/protocol.h"
#include "workers/time_limit.h"
#include "workers/worker_main.h"
#include "workers/worker_process.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <poll.h>
#include <set>

namespace pixavo {

namespace {

// How far past the first waiting source the hand-out looks for one that fits in memory.
constexpr std::size_t hand_out_look_ahead = 64;

// Removes a conversion's output, while its name still leads to it.
void remove_output(const Converted& converted) {
    if (converted.output && !converted.output_path.empty() &&
        entry_identity_of(converted.output_path) == converted.output) {
        ::unlink(converted.output_path.c_str());
    }
}

// The conversion of one list, all on the job's thread: it hands out the sources and takes in the
// answers, and sees a stop between them (the stop only wakes its wait for answers).
//
// A list of pages keeps each page's answer instead of logging it, and a page that is refused or
// fails ends the handing out: the document will not be made, so the pages after it are not.
//
// A worker that has not answered within its source's time limit is ended, and its source (or
// page) is answered for it as not converted; the slot's next source starts a new worker.
class ListConversion {
public:
    ListConversion(ConversionContext& context, const std::vector<SourcePlan>& plans,
                   const ConversionRun& run, PageReady page_ready = {})
        : context_(context), plans_(plans), run_(run), page_ready_(std::move(page_ready)),
          clock_(run.worker.clock != nullptr ? *run.worker.clock : steady_clock_),
          worker_(run.worker), lines_(plans.size()), left_(plans.size()),
          pages_(!plans.empty() && plans.front().page) {
        for (const auto& plan : plans) {
            keys_.push_back(plan.collision_keys());
        }
        marked_.resize(plans.size());
        here_.resize(plans.size());
        handed_.resize(plans.size());
        headers_.resize(plans.size());
        memory_.resize(plans.size());
    }

    void one_after_another() {
        for (std::size_t index = 0; index < plans_.size() && !halted_ && !stopping(); ++index) {
            convert_here(index);
            after_each_file(index);
        }
        if (stopping()) {
            cut_off();
        }
    }

    void side_by_side(unsigned workers) {
        slots_.resize(workers);
        // The library's own threads are shared out, so that all of them together stay near the
        // cores.
        const unsigned library_threads = std::max(1u, available_cores() / workers);
        worker_.huge_pages = worker_.huge_pages && huge_pages_pay_here();
        const StopWake wake(run_.stop);
        while (!stopping()) {
            hand_out(library_threads);
            let_idle_go();
            const bool busy = std::any_of(slots_.begin(), slots_.end(),
                                          [](const Slot& slot) { return slot.task.has_value(); });
            if (!busy && (first_waiting_ == plans_.size() || halted_)) {
                break;
            }
            take_answers(wake.fd());
        }
        if (stopping()) {
            cut_off();
            return;
        }
        timeline().job(job_event::last_answer);
        // Every worker's input ends before any is waited for, so that they end side by side.
        for (Slot& slot : slots_) {
            if (slot.worker) {
                slot.worker->end_input();
            }
        }
        for (Slot& slot : slots_) {
            slot.worker.reset();
        }
        leaving_.clear();
        timeline().job(job_event::workers_ended);
    }

    // How many sources have their outcome in the log (see reported_).
    unsigned reported() const { return reported_; }

    // The answers of a list of pages, by index; none for the pages not made.
    std::vector<std::optional<PageResult>> page_results() const {
        std::vector<std::optional<PageResult>> results(lines_.size());
        for (std::size_t index = 0; index < lines_.size(); ++index) {
            if (lines_[index]) {
                results[index] = page_result(*lines_[index]);
            }
        }
        return results;
    }

private:
    struct Slot {
        std::unique_ptr<WorkerLink> worker;
        std::optional<std::size_t> task; // the index of the source it converts
        std::chrono::seconds limit{};    // the task's time limit
        LimitClock::time_point deadline; // when it runs out
    };

    bool stopping() const { return run_.stop.stop_requested(); }
    const JobTimeline& timeline() const { return worker_.timeline; }

    // Converts one source on this thread. One that a stop meets on its way is cut off.
    void convert_here(std::size_t index) {
        std::string answer = serve_plan(context_.settings, handed_out(index), context_.progress,
                                        context_.stale_temporaries, run_.stop);
        if (stopping()) {
            cut_off_answer(answer);
            return;
        }
        finished(index, std::move(answer), true);
        log_ready();
    }

    // Keeps a finished source's answer; a page's answer is told of as soon as its turn has come.
    // `here`: converted in this process, whose window shows the step after it too.
    void finished(std::size_t index, std::string lines, bool here = false) {
        if (pages_) {
            const ConversionOutcome outcome = page_result(lines).outcome;
            halted_ = halted_ || outcome == ConversionOutcome::Refused ||
                      outcome == ConversionOutcome::Failed;
            lines_[index] = std::move(lines);
            // The pages whose turn has come are told of, in order.
            while (logged_ < lines_.size() && lines_[logged_]) {
                if (page_ready_) {
                    page_ready_(logged_, page_result(*lines_[logged_]));
                }
                ++logged_;
            }
            return;
        }
        lines_[index] = std::move(lines);
        here_[index] = here;
    }

    // Writes every source whose turn has come, each followed by the step after its conversion
    // (its move or delete and its "converted" line), which once begun is done whole. A stop is
    // seen before each source: the sources not yet written are then cut_off's.
    void log_ready() {
        if (pages_) {
            return;
        }
        while (!stopping() && logged_ < lines_.size() && lines_[logged_]) {
            const std::size_t index = logged_;
            const SourceAnswer answer = SourceAnswer::decode(*lines_[index]);
            context_.log.write(answer.lines);
            ++reported_;
            if (answer.unreadable && context_.written != nullptr) {
                context_.written->add_unreadable(plans_[index].source, answer.unreadable->stamp());
            }
            if (answer.converted) {
                NullProgress elsewhere;
                ConversionContext step_context{
                    context_.settings, plans_[index].format,
                    context_.log,      here_[index] ? context_.progress : elsewhere,
                    context_.written,  context_.stale_temporaries,
                    context_.stop,     context_.converted};
                finish_source(step_context, plans_[index], *answer.converted);
                if (here_[index]) {
                    context_.progress.set_bar(95);
                    context_.progress.pause(100);
                }
            }
            context_.log.flush();
            lines_[index]->clear();
            unmark(index);
            ++logged_;
        }
    }

    // Once a stop is seen: the workers are asked to stop and ended (killed when they take too
    // long); what they sent since is not logged, but an output that it says was placed goes again.
    // Then the lines of every source that was finished before the stop but not yet written are
    // written, in order. No source is moved or deleted any more, so a source whose output is
    // written but whose step after it is not done is cut off like one not yet converted: its
    // output goes again, it keeps its place and gets no "converted" line. A list of pages logs
    // nothing: no document is made.
    void cut_off() {
        for (Slot& slot : slots_) {
            if (slot.worker) {
                slot.worker->ask_to_stop();
            }
        }
        const auto deadline = std::chrono::steady_clock::now() + worker_stop_grace;
        for (Slot& slot : slots_) {
            if (slot.worker) {
                slot.worker->end(deadline);
                slot.worker->take_in();
                while (const auto answer = slot.worker->answer()) {
                    cut_off_answer(*answer);
                }
                slot.worker.reset();
            }
        }
        leaving_.clear();
        if (pages_) {
            return;
        }
        for (std::size_t index = logged_; index < lines_.size(); ++index) {
            if (lines_[index] && !lines_[index]->empty()) {
                const SourceAnswer answer = SourceAnswer::decode(*lines_[index]);
                context_.log.write(answer.lines);
                if (answer.converted) {
                    remove_output(*answer.converted); // not converted after all: not reported
                } else {
                    ++reported_;
                }
            }
        }
        context_.log.flush();
    }

    // An answer that came after the stop: its source is cut off, whatever it says, and an output
    // it placed goes again.
    void cut_off_answer(const std::string& text) const {
        if (pages_) {
            return; // page files go with the document's folder
        }
        const SourceAnswer answer = SourceAnswer::decode(text);
        if (answer.converted) {
            remove_output(*answer.converted);
        }
    }

    // After the file at `index`: a file shown in the window ends with a full bar. Side by side,
    // only the file shown last (shown_) is: the window follows that one.
    void after_each_file(std::size_t index) {
        if (run_.bar_after_each && (slots_.empty() || index == shown_)) {
            context_.progress.set_bar(100);
            context_.progress.pause(100);
        }
    }

    bool meets_busy(std::size_t index) const {
        return std::any_of(keys_[index].begin(), keys_[index].end(),
                           [&](const std::string& key) { return busy_.contains(key); });
    }
    void mark(std::size_t index) {
        busy_.insert(keys_[index].begin(), keys_[index].end());
        marked_[index] = true;
    }
    // A source's names stay busy until the step after its conversion is done (when its lines are
    // logged), since a move takes its name then.
    void unmark(std::size_t index) {
        if (!marked_[index]) {
            return;
        }
        for (const auto& key : keys_[index]) {
            busy_.erase(busy_.find(key));
        }
        marked_[index] = false;
    }

    // The plan as it is handed out: a file that an earlier move of this job put at its output's
    // name is not replaced by the output either.
    SourcePlan handed_out(std::size_t index) const {
        SourcePlan plan = plans_[index];
        if (context_.written != nullptr && !plan.page) {
            const auto there = stamp_of(plan.output);
            if (there && context_.written->moved_copy(*there)) {
                plan.protect.push_back(there->file);
            }
        }
        return plan;
    }

    // Side by side, the window shows the stages of the file handed out last, as the job sees them:
    // handed out, its conversion begins in the worker ("Reading options...", 15); its answer
    // means it was written ("Writing...", 90, 95). The worker reports nothing in between: the
    // stages come from the job's side of the conversation.
    void show_started(std::size_t index) {
        shown_ = index;
        context_.progress.show_file(plans_[index].source);
        context_.progress.set_bar(5);
        context_.progress.set_status(status_text::reading_options);
        context_.progress.set_bar(15);
    }
    void show_answered(std::size_t index) {
        if (index != shown_) {
            return; // a file the window no longer shows
        }
        context_.progress.set_status(status_text::writing);
        context_.progress.set_bar(90);
        context_.progress.set_bar(95);
    }

    // The header of a source, read once when it is first needed.
    const std::optional<SourceHeader>& header(std::size_t index) {
        if (!headers_[index]) {
            headers_[index] = read_source_header(plans_[index].source);
            memory_[index] =
                predicted_memory(*headers_[index], plans_[index].format, context_.settings);
        }
        return *headers_[index];
    }

    // Whether the list's workers use huge pages (huge_pages_rule.h), as the pictures of its first
    // hand_out_look_ahead sources say.
    bool huge_pages_pay_here() {
        std::vector<std::uint64_t> pixels;
        for (std::size_t index = 0; index < plans_.size() && index < hand_out_look_ahead; ++index) {
            const std::optional<SourceHeader>& declared = header(index);
            pixels.push_back(declared ? declared->pixels() : 0);
        }
        return huge_pages_for(pixels);
    }

    // The source an idle worker takes next (hand_out_rule.h), of the sources not yet handed out,
    // offered in list order or, in the list's tail, largest first.
    // One that would meet a conversion in progress waits, and so do all after it, so that the
    // later of two such sources goes after the earlier; so does one that would meet a source
    // passed over. Sources are looked ahead to at most hand_out_look_ahead places.
    std::optional<std::size_t> next_source() {
        MemoryInUse in_use;
        for (const Slot& slot : slots_) {
            if (slot.task) {
                header(*slot.task);
                in_use.bytes += memory_[*slot.task];
                ++in_use.conversions;
            }
        }
        std::vector<std::size_t> indexes;
        std::vector<std::uint64_t> work;
        std::set<std::string> passed_over;
        for (std::size_t index = first_waiting_;
             index < plans_.size() && indexes.size() < hand_out_look_ahead; ++index) {
            if (handed_[index]) {
                continue;
            }
            if (meets_busy(index) ||
                std::any_of(keys_[index].begin(), keys_[index].end(),
                            [&](const std::string& key) { return passed_over.contains(key); })) {
                break;
            }
            const std::optional<SourceHeader>& declared = header(index);
            indexes.push_back(index);
            work.push_back(declared ? foretold_work(declared->pixels(), declared->file_bytes) : 0);
            passed_over.insert(keys_[index].begin(), keys_[index].end());
        }
        const std::vector<std::size_t> order =
            offer_order(work, left_, static_cast<unsigned>(slots_.size()));
        std::vector<std::uint64_t> waiting;
        for (const std::size_t at : order) {
            waiting.push_back(memory_[indexes[at]]);
        }
        const auto chosen = next_to_hand_out(waiting, in_use, run_.memory_budget);
        if (!chosen) {
            return std::nullopt;
        }
        return indexes[order[*chosen]];
    }

    void mark_handed_out(std::size_t index) {
        handed_[index] = true;
        --left_;
        while (first_waiting_ < plans_.size() && handed_[first_waiting_]) {
            ++first_waiting_;
        }
    }

    // Hands out sources to idle workers, as next_source chooses them.
    void hand_out(unsigned library_threads) {
        for (Slot& slot : slots_) {
            if (halted_ || stopping()) {
                break;
            }
            if (slot.task) {
                continue;
            }
            const std::optional<std::size_t> chosen = next_source();
            if (!chosen) {
                break;
            }
            const std::size_t next = *chosen;
            if (!slot.worker) {
                slot.worker =
                    WorkerLink::start(worker_, library_threads, run_.settings_text, run_.stop);
                if (!slot.worker) {
                    if (stopping()) {
                        break;
                    }
                    // No worker can be had: this source is converted here.
                    mark_handed_out(next);
                    shown_ = next;
                    convert_here(next);
                    after_each_file(next);
                    continue;
                }
            }
            mark_handed_out(next);
            show_started(next);
            mark(next);
            slot.task = next;
            const std::optional<SourceHeader>& declared = header(next);
            slot.limit =
                conversion_time_limit(declared ? std::optional(declared->pixels()) : std::nullopt);
            slot.deadline = clock_.now() + slot.limit;
            const bool sent =
                slot.worker->send(plan_message + encode_source_plan(handed_out(next)));
            if (sent) {
                if (!any_handed_) {
                    any_handed_ = true;
                    timeline().job(job_event::first_hand_out);
                }
                timeline().worker(slot.worker->number(), worker_event::handed, next);
            } else {
                if (stopping()) {
                    break; // the stop ends the worker
                }
                finished(next, not_reached(plans_[next].source));
                slot.task.reset();
                std::unique_ptr<WorkerLink> unreachable = std::move(slot.worker);
                log_ready();
                unreachable->give_up();
                unreachable.reset();
                after_each_file(next);
            }
        }
    }

    // Once nothing is left to hand out, an idle worker's input ends, so that it ends while the
    // others finish their sources; it is waited for with them.
    void let_idle_go() {
        if (left_ > 0 && !halted_) {
            return;
        }
        for (Slot& slot : slots_) {
            if (slot.worker && !slot.task) {
                slot.worker->end_input();
                leaving_.push_back(std::move(slot.worker));
            }
        }
    }

    // Waits until a worker answers or ends, or its time limit runs out, or the stop wakes `wake`,
    // and takes in what arrived; then ends the workers that are past their limit.
    void take_answers(int wake) {
        std::vector<pollfd> waiting;
        std::vector<Slot*> owners;
        for (Slot& slot : slots_) {
            if (slot.task) {
                waiting.push_back({slot.worker->fd(), POLLIN, 0});
                owners.push_back(&slot);
            }
        }
        if (waiting.empty()) {
            return;
        }
        if (wake >= 0) {
            waiting.push_back({wake, POLLIN, 0});
        }
        if (clock_.wake_fd() >= 0) {
            waiting.push_back({clock_.wake_fd(), POLLIN, 0});
        }
        const int polled = ::poll(waiting.data(), waiting.size(), wait_for_limits());
        if (polled < 0) {
            return;
        }
        if (clock_.wake_fd() >= 0 && waiting.back().revents != 0) {
            clock_.woken();
        }
        for (std::size_t i = 0; i < owners.size(); ++i) {
            if (waiting[i].revents != 0) {
                take_answer(*owners[i]);
            }
        }
        for (Slot& slot : slots_) {
            if (slot.task && !stopping() && clock_.now() >= slot.deadline) {
                take_answer(slot); // an answer that came at the last moment still counts
                if (slot.task) {
                    end_late(slot);
                }
            }
        }
    }

    // How long a wait for answers may last, in milliseconds, before the first time limit of the
    // tasks in progress runs out; -1: until an answer, a stop or a move of a driven clock.
    int wait_for_limits() const {
        if (clock_.wake_fd() >= 0) {
            return -1;
        }
        std::optional<LimitClock::time_point> first;
        for (const Slot& slot : slots_) {
            if (slot.task && (!first || slot.deadline < *first)) {
                first = slot.deadline;
            }
        }
        if (!first) {
            return -1;
        }
        const auto left = *first - clock_.now();
        if (left <= LimitClock::time_point::duration::zero()) {
            return 0;
        }
        // Rounded up, so that the wait does not end just before the limit.
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        return static_cast<int>(std::min<decltype(milliseconds)>(milliseconds, INT_MAX));
    }

    // Ends a worker that has not answered within its task's time limit, stopped or hung: it is
    // asked to stop and killed when it does not end within worker_stop_grace. Its source is not
    // converted, whatever it sent meanwhile (an output it placed goes again), and the log says
    // why.
    void end_late(Slot& slot) {
        const std::size_t index = *slot.task;
        slot.task.reset();
        timeline().worker(slot.worker->number(), worker_event::timed_out, index);
        std::unique_ptr<WorkerLink> late = std::move(slot.worker);
        late->ask_to_stop();
        late->end();
        late->take_in();
        while (const auto answer = late->answer()) {
            cut_off_answer(*answer);
        }
        late.reset();
        finished(index, pages_ ? page_out_of_time(slot.limit)
                               : out_of_time(plans_[index].source, slot.limit));
        log_ready();
        show_answered(index);
        after_each_file(index);
    }

    void take_answer(Slot& slot) {
        const std::size_t index = *slot.task;
        const bool open = slot.worker->take_in();
        std::optional<std::string> answer = slot.worker->answer();
        if (!answer && open) {
            return; // not all of it yet
        }
        if (!answer) {
            if (stopping()) {
                return; // ended by the stop, which takes it from here
            }
            answer = ended_unexpectedly(plans_[index].source);
        }
        timeline().worker(slot.worker->number(), worker_event::answered, index);
        finished(index, std::move(*answer));
        slot.task.reset();
        std::unique_ptr<WorkerLink> ended;
        if (!open) {
            ended = std::move(slot.worker);
        }
        log_ready();
        if (ended) {
            ended->give_up();
            ended.reset();
        }
        show_answered(index);
        after_each_file(index);
    }

    ConversionContext& context_;
    const std::vector<SourcePlan>& plans_;
    const ConversionRun& run_;
    const PageReady page_ready_; // told of each page in order
    LimitClock steady_clock_;
    LimitClock& clock_;    // the time limits' clock: the run's, or steady_clock_
    WorkerCommand worker_; // how the list's workers start
    std::vector<std::vector<std::string>> keys_;
    std::multiset<std::string> busy_; // keys of the conversions in progress
    std::vector<bool> marked_;        // the sources whose keys are in `busy_`

    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<WorkerLink>> leaving_; // idle workers whose input has ended
    std::vector<std::optional<std::string>> lines_;    // of each finished source
    std::vector<bool> here_;                           // which were converted in this process
    std::vector<bool> handed_;                         // which have been handed out
    std::size_t first_waiting_ = 0;                    // the first source not handed out
    std::size_t left_;                                 // how many are not handed out
    // Each source's header once read (an empty inner value: none can be read), and the memory its
    // conversion is foretold to take.
    std::vector<std::optional<std::optional<SourceHeader>>> headers_;
    std::vector<std::uint64_t> memory_;
    std::size_t logged_ = 0; // the sources whose lines are in the log (pages: told of)
    unsigned reported_ = 0;  // sources whose outcome is in the log, also by cut_off
    // The source whose stages the window shows, side by side: the one handed out last.
    std::size_t shown_ = SIZE_MAX;
    const bool pages_;        // a list of pages: answers are kept
    bool halted_ = false;     // a page failed: no more are handed out
    bool any_handed_ = false; // a source has been sent to a worker
};

} // namespace

unsigned convert_planned(ConversionContext& context, const std::vector<SourcePlan>& plans,
                         const ConversionRun& run) {
    if (plans.empty()) {
        return 0;
    }
    ListConversion conversion(context, plans, run);
    const auto at_once = static_cast<unsigned>(std::min<std::size_t>(run.at_once, plans.size()));
    // One at a time goes through a worker too: a worker's allocator is set up for the library's
    // large buffers (worker_environment.h), which this process's is not.
    if (run.worker.argv.empty() || (at_once <= 1 && run.stages_shown)) {
        conversion.one_after_another();
    } else {
        conversion.side_by_side(std::max(1u, at_once));
    }
    return conversion.reported();
}

std::vector<std::optional<PageResult>> make_pages(ConversionContext& context,
                                                  const std::vector<SourcePlan>& pages,
                                                  const ConversionRun& run,
                                                  const PageReady& ready) {
    if (pages.empty()) {
        return {};
    }
    ListConversion conversion(context, pages, run, ready);
    const auto at_once = static_cast<unsigned>(std::min<std::size_t>(run.at_once, pages.size()));
    if (run.worker.argv.empty()) {
        conversion.one_after_another();
    } else {
        conversion.side_by_side(std::max(1u, at_once));
    }
    return conversion.page_results();
}

Result<std::string> join_in_worker(const ConversionRun& run, const JoinPlan& plan) {
    std::unique_ptr<WorkerLink> worker =
        run.worker.argv.empty() ? nullptr
                                : WorkerLink::start(run.worker, 1, run.settings_text, run.stop);
    if (!worker) {
        if (run.stop.stop_requested()) {
            return fail("the converter was asked to stop");
        }
        return join_document(plan, run.stop); // no worker can be had: the document is joined here
    }
    const StopWake wake(run.stop);
    if (worker->send(join_message + encode_join_plan(plan))) {
        while (!run.stop.stop_requested()) {
            const bool open = worker->take_in();
            if (const auto answer = worker->answer()) {
                if (answer->rfind('1', 0) == 0) {
                    return answer->substr(1);
                }
                return fail(answer->substr(answer->empty() ? 0 : 1));
            }
            if (!open) {
                break;
            }
            pollfd waiting[] = {{worker->fd(), POLLIN, 0}, {wake.fd(), POLLIN, 0}};
            ::poll(waiting, wake.fd() >= 0 ? 2 : 1, -1);
        }
    }
    worker->give_up(); // ended as the link goes
    if (run.stop.stop_requested()) {
        return fail("the converter was asked to stop");
    }
    return fail("the process joining the document ended unexpectedly");
}

} // namespace pixavo

// Ending the converter cleanly from outside.
//
// A request to stop (a signal) waits for any step that must not be cut in half to finish, removes
// the files that were still being made, and then ends the process. So a stop never leaves a
// partial output, a half-written copy, or a source that was copied but not yet removed. The
// register is process-wide because the request comes from a signal, not from the job.
#pragma once

#include <functional>
#include <string>

namespace pixavo::termination {

// A file or folder that exists only while an output or a moved copy is being made.
void track(const std::string& path);
void untrack(const std::string& path);
// Makes such a file or folder with `make` (which fills in `path`, a mkstemp pattern, and says
// whether it made something) and tracks it in one step, so that a stop removes it whenever the
// stop comes.
bool make_tracked(std::string& path, const std::function<bool(std::string&)>& make);

// True once a stop has begun.
bool stopping();

// Worker processes. A worker is started by `spawn` (which returns its identifier, or -1) and
// registered in one step under the lock a stop takes, so a stop sees every worker that can run,
// and none is started once a stop has begun (then -1). A stop asks each worker to stop (SIGTERM,
// and SIGCONT so that a stopped one can), waits a little for them and then kills what is left.
int start_worker(const std::function<int()>& spawn);
// Waits until a worker has ended and forgets it; `ask_to_stop` first asks it to stop.
void end_worker(int pid, bool ask_to_stop);

// A step that a stop waits for: while one is alive, a stop does not proceed. Steps nest.
class Step {
public:
    Step();
    ~Step();
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
};

// The conversion of one source as a stop sees it, on the thread that converts it: until its first
// step begins, a stop cuts it off (and no step of it begins afterwards); from then on a stop waits
// until the Completion ends, so that the source's remaining steps and its report are done too.
class Completion {
public:
    Completion();
    ~Completion();
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;
};

// Work that a stop does before the process ends, once the steps in progress are done and the
// workers have ended: a job writes the log lines of the sources that were finished. Registered for
// the life of the object.
class AtStop {
public:
    explicit AtStop(std::function<void()> action);
    ~AtStop();
    AtStop(const AtStop&) = delete;
    AtStop& operator=(const AtStop&) = delete;

private:
    std::function<void()> action_;
};

// Waits for the steps in progress, ends the workers, runs the AtStop actions, removes every
// tracked file and folder, and ends the process with `exit_code`. Steps that would start
// afterwards never do.
[[noreturn]] void stop_process(int exit_code);

// Parks the calling thread for good: what a thread does when it finds a stop under way.
[[noreturn]] void wait_for_the_end();

} // namespace pixavo::termination

// Ending the converter cleanly from outside.
//
// A request to stop (a signal) waits for any step that must not be cut in half to finish, removes
// the files that were still being made, and then ends the process. So a stop never leaves a
// partial output, a half-written copy, or a source that was copied but not yet removed. The
// register is process-wide because the request comes from a signal, not from the job.
#pragma once

#include <string>

namespace pixavo::termination {

// A file or folder that exists only while an output or a moved copy is being made.
void track(const std::string& path);
void untrack(const std::string& path);

// A worker process: a stop asks it to stop too and waits for it, so that it can clean up as well.
void track_worker(int pid);
void untrack_worker(int pid);

// A step that a stop waits for: while one is alive, a stop does not proceed.
class Step {
public:
    Step();
    ~Step();
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
};

// Waits for the steps in progress, removes every tracked file and folder, and ends the process
// with `exit_code`. Steps that would start afterwards never do.
[[noreturn]] void stop_process(int exit_code);

} // namespace pixavo::termination

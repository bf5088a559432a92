/*
 * Keeps one process-wide register of unfinished files and worker processes, and clears up from it
 * when the process has to stop. Each Step holds the shared side of a lock that stop_process takes
 * exclusively, so stopping begins only when no Step is alive.
 */
#include "termination.h"

#include <csignal>
#include <filesystem>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <sys/wait.h>
#include <unistd.h>

namespace pixavo::termination {

namespace {

struct Register {
    std::mutex files_mutex;
    std::set<std::string> files;
    std::set<int> workers;
    std::shared_mutex steps;
};

Register& the_register() {
    static Register instance;
    return instance;
}

} // namespace

void track(const std::string& path) {
    Register& r = the_register();
    const std::lock_guard lock(r.files_mutex);
    r.files.insert(path);
}

void untrack(const std::string& path) {
    Register& r = the_register();
    const std::lock_guard lock(r.files_mutex);
    r.files.erase(path);
}

void track_worker(int pid) {
    Register& r = the_register();
    const std::lock_guard lock(r.files_mutex);
    r.workers.insert(pid);
}

void untrack_worker(int pid) {
    Register& r = the_register();
    const std::lock_guard lock(r.files_mutex);
    r.workers.erase(pid);
}

Step::Step() {
    the_register().steps.lock_shared();
}

Step::~Step() {
    the_register().steps.unlock_shared();
}

void stop_process(int exit_code) {
    Register& r = the_register();
    r.steps.lock(); // never released: no step starts after this
    {
        // Taken after the steps lock, because a Step still running may need this mutex to untrack
        // its files.
        const std::lock_guard lock(r.files_mutex);
        // All workers are signalled before the first wait, so they shut down side by side.
        for (const int pid : r.workers) {
            ::kill(pid, SIGTERM);
        }
        for (const int pid : r.workers) {
            ::waitpid(pid, nullptr, 0);
        }
        for (const auto& path : r.files) {
            // An error code instead of an exception lets the loop go on to the next path.
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    ::_exit(exit_code);
}

} // namespace pixavo::termination

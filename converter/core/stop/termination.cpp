#include "stop/termination.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pixavo::termination {

namespace {

// How long a stop lets its workers finish the step in progress before it kills them.
constexpr auto worker_grace = std::chrono::seconds(3);

struct Register {
    std::mutex files_mutex; // guards what follows; a stop holds it until the process ends
    std::set<std::string> files;
    std::set<int> workers; // started and not yet waited for
    std::vector<const std::function<void()>*> actions;
    std::shared_mutex steps;
    std::atomic<bool> stopping{false};
};

Register& the_register() {
    static Register instance;
    return instance;
}

// The steps of this thread: how many are alive, and whether the thread holds the steps for a
// Completion that has begun its first step.
thread_local int steps_alive = 0;
thread_local bool completing = false;
thread_local bool kept_for_completion = false;

void ask_to_stop(int pid) {
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGCONT); // a stopped worker would never see the request
}

// Waits for the workers to end, killing those that are still there after the grace period, and
// waits for them; one that not even that ends at once is left.
void end_workers(std::set<int>& workers) {
    auto limit = std::chrono::steady_clock::now() + worker_grace;
    bool killed = false;
    while (!workers.empty()) {
        for (auto it = workers.begin(); it != workers.end();) {
            const pid_t done = ::waitpid(*it, nullptr, WNOHANG);
            it = done == *it || (done < 0 && errno == ECHILD) ? workers.erase(it) : std::next(it);
        }
        if (workers.empty()) {
            break;
        }
        if (std::chrono::steady_clock::now() > limit) {
            if (killed) {
                break;
            }
            for (const int pid : workers) {
                ::kill(pid, SIGKILL);
            }
            killed = true;
            limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void begin_step() {
    if (steps_alive++ > 0 || kept_for_completion) {
        return;
    }
    Register& r = the_register();
    r.steps.lock_shared();
    if (r.stopping) {
        r.steps.unlock_shared();
        wait_for_the_end();
    }
    kept_for_completion = completing;
}

void end_step() {
    if (--steps_alive > 0 || kept_for_completion) {
        return;
    }
    the_register().steps.unlock_shared();
}

} // namespace

void track(const std::string& path) {
    Register& r = the_register();
    const std::lock_guard lock(r.files_mutex);
    r.files.insert(path);
}

bool make_tracked(std::string& path, const std::function<bool(std::string&)>& make) {
    Register& r = the_register();
    const std::lock_guard lock(r.files_mutex);
    if (!make(path)) {
        return false;
    }
    r.files.insert(path);
    return true;
}

void untrack(const std::string& path) {
    Register& r = the_register();
    const std::lock_guard lock(r.files_mutex);
    r.files.erase(path);
}

bool stopping() {
    return the_register().stopping;
}

int start_worker(const std::function<int()>& spawn) {
    Register& r = the_register();
    const std::lock_guard lock(r.files_mutex);
    if (r.stopping) {
        return -1;
    }
    const int pid = spawn();
    if (pid > 0) {
        r.workers.insert(pid);
    }
    return pid;
}

void end_worker(int pid, bool ask) {
    Register& r = the_register();
    {
        const std::lock_guard lock(r.files_mutex);
        if (!r.workers.contains(pid)) {
            return;
        }
        if (ask) {
            ask_to_stop(pid);
        }
    }
    // Waited for without the lock and without releasing the process, so that a stop meanwhile
    // neither waits for this nor meets a number that another process has taken over.
    siginfo_t info{};
    int waited = 0;
    do {
        waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    } while (waited != 0 && errno == EINTR);
    const std::lock_guard lock(r.files_mutex);
    if (r.workers.erase(pid) != 0 && waited == 0) {
        ::waitpid(pid, nullptr, WNOHANG);
    }
}

Step::Step() {
    begin_step();
}

Step::~Step() {
    end_step();
}

Completion::Completion() {
    completing = true;
}

Completion::~Completion() {
    completing = false;
    if (kept_for_completion) {
        kept_for_completion = false;
        if (steps_alive == 0) {
            the_register().steps.unlock_shared();
        }
    }
}

AtStop::AtStop(std::function<void()> action) : action_(std::move(action)) {
    Register& r = the_register();
    const std::lock_guard lock(r.files_mutex);
    r.actions.push_back(&action_);
}

AtStop::~AtStop() {
    Register& r = the_register();
    const std::lock_guard lock(r.files_mutex);
    std::erase(r.actions, &action_);
}

void stop_process(int exit_code) {
    Register& r = the_register();
    {
        const std::lock_guard lock(r.files_mutex);
        r.stopping = true; // no worker starts and no step begins from now on
        for (const int pid : r.workers) {
            ask_to_stop(pid);
        }
    }
    r.steps.lock(); // never released: the steps in progress in this process finish first
    const std::lock_guard lock(r.files_mutex);
    end_workers(r.workers);
    for (const auto* action : r.actions) {
        (*action)();
    }
    for (const auto& path : r.files) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ::_exit(exit_code);
}

void wait_for_the_end() {
    for (;;) {
        ::pause();
    }
}

} // namespace pixavo::termination

/*
 * Runs a list of conversions in several child processes and keeps the log in source order. The
 * parent loop hands the next source to an idle slot, waits with poll for answers, and stores each
 * answer under its source's index until the lines before it are logged. Parent and child exchange
 * length-prefixed messages over two pipes: the settings text goes first, then one source path at a
 * time, each answered by one message of log text. A shared collection of path keys in use holds
 * back a source that would touch the same files as a running one.
 */
#include "parallel_conversion.h"

#include "after_conversion.h"
#include "file_io.h"
#include "output_naming.h"
#include "path_rules.h"
#include "profile.h"
#include "termination.h"
#include "unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace pixavo {

namespace {

// Messages between the job and its workers: a 32-bit length, then the bytes.
bool send_message(int fd, const std::string& text) {
    const auto length = static_cast<std::uint32_t>(text.size());
    const std::string header(reinterpret_cast<const char*>(&length), sizeof length);
    return write_all(fd, header) && write_all(fd, text);
}

// A pipe may deliver fewer bytes than asked, so this reads on until `size` bytes are there. End of
// input counts as failure, even in the middle of a message; an interrupted read is tried again.
bool read_exactly(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// An empty message gives an empty string, while a closed or broken pipe gives no value. Callers
// rely on the difference, because a conversion may have nothing to log.
std::optional<std::string> receive_message(int fd) {
    std::uint32_t length = 0;
    if (!read_exactly(fd, reinterpret_cast<char*>(&length), sizeof length)) {
        return std::nullopt;
    }
    std::string text(length, '\0');
    if (!read_exactly(fd, text.data(), length)) {
        return std::nullopt;
    }
    return text;
}

// A worker process and the two pipes to it. Closing its input lets it end; it is then waited for.
class Worker {
public:
    // Gives null if a pipe, the spawn or the sending of the settings fails; the caller then
    // converts the source itself.
    static std::unique_ptr<Worker> start(const WorkerCommand& command, unsigned library_threads,
                                         const std::string& settings_text) {
        int to_worker[2];
        int from_worker[2];
        // Close-on-exec keeps a worker started later from inheriting these ends. If it held a copy
        // of another worker's input, closing that input here would not end the other worker, and
        // its destructor would wait on. The dup2 actions below give the child its two ends without
        // the flag.
        if (::pipe2(to_worker, O_CLOEXEC) != 0) {
            return nullptr;
        }
        UniqueFd to_read(to_worker[0]);
        UniqueFd to_write(to_worker[1]);
        if (::pipe2(from_worker, O_CLOEXEC) != 0) {
            return nullptr;
        }
        UniqueFd from_read(from_worker[0]);
        // The child's ends are closed here when the function returns. Were this write end kept
        // open, reading from a worker that died would block instead of reporting the end.
        UniqueFd from_write(from_worker[1]);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_read.get(), STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, from_write.get(), STDOUT_FILENO);
        std::vector<char*> argv;
        for (const auto& arg : command.argv) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        std::string threads = std::to_string(library_threads);
        argv.push_back(threads.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            return nullptr;
        }
        termination::track_worker(pid);
        auto worker =
            std::unique_ptr<Worker>(new Worker(pid, std::move(to_write), std::move(from_read)));
        // The settings must be the first message, since serve_conversions reads them before any
        // source. On failure the destructor closes the pipes and reaps the child.
        if (!send_message(worker->input_.get(), settings_text)) {
            return nullptr;
        }
        return worker;
    }

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() {
        // Both pipes are closed before the wait: the worker's loop ends when its input does, so
        // waiting first would block for good.
        input_.reset();
        output_.reset();
        ::waitpid(pid_, nullptr, 0);
        termination::untrack_worker(pid_);
    }

    bool send(const std::string& source) { return send_message(input_.get(), source); }
    std::optional<std::string> receive() { return receive_message(output_.get()); }
    int output_fd() const { return output_.get(); }

private:
    Worker(pid_t pid, UniqueFd input, UniqueFd output)
        : pid_(pid), input_(std::move(input)), output_(std::move(output)) {}
    pid_t pid_;
    UniqueFd input_;
    UniqueFd output_;
};

// A path with any " (n)" that a free name adds taken off its base name, so that an output and
// the free names it may take share one key.
std::string name_key(const std::string& path) {
    const PathParts parts = split_path(path);
    std::string base = parts.base;
    if (!base.empty() && base.back() == ')') {
        const auto open = base.rfind(" (");
        // Only a non-empty run of digits between " (" and the final ")" is taken off: "a (12)"
        // becomes "a", while "a ()" and "a (b)" stay whole.
        if (open != std::string::npos &&
            base.find_first_not_of("0123456789", open + 2) == base.size() - 1 &&
            base.size() > open + 3) {
            base.erase(open);
        }
    }
    return parts.folder + base + parts.extension;
}

// Everything one source's conversion may write or remove.
std::set<std::string> touched_by(const ConversionContext& context, const std::string& source) {
    std::set<std::string> keys{name_key(source)};
    keys.insert(
        name_key(output_path(context.format, context.settings, context.settings.target, source)));
    if (context.settings.move) {
        keys.insert(name_key(move_destination(context.settings, source)));
    }
    return keys;
}

// A slot keeps its worker from one source to the next. A worker is started only when the slot
// first gets a source, or gets one after its worker was lost.
struct Slot {
    std::unique_ptr<Worker> worker;
    std::optional<std::size_t> task; // the index of the source it is converting
};

} // namespace

unsigned conversions_at_once(int threads_setting) {
    if (threads_setting > 0) {
        return static_cast<unsigned>(threads_setting);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

void convert_side_by_side(ConversionContext& context, const std::string& settings_text,
                          const std::vector<std::string>& sources, unsigned workers,
                          const WorkerCommand& command) {
    std::vector<std::set<std::string>> keys;
    keys.reserve(sources.size());
    for (const auto& source : sources) {
        keys.push_back(touched_by(context, source));
    }
    // A missing value means not finished yet; an empty string is a finished source with nothing to
    // log.
    std::vector<std::optional<std::string>> lines(sources.size());
    std::multiset<std::string> busy;
    std::vector<Slot> slots(std::min<std::size_t>(workers, sources.size()));
    // The library's own threads are shared out, so that all of them together stay near the cores.
    const unsigned cores = conversions_at_once(0);
    // With 8 cores and 3 slots each worker gets 2 threads; with 4 cores and 8 slots the division
    // gives 0, which is raised to 1.
    const unsigned library_threads = std::max(1u, cores / static_cast<unsigned>(slots.size()));
    std::size_t next = 0;   // the next source to hand out
    std::size_t logged = 0; // the sources whose lines are in the log

    auto conflicts = [&](std::size_t task) {
        for (const auto& key : keys[task]) {
            if (busy.count(key) != 0) {
                return true;
            }
        }
        return false;
    };
    auto finish = [&](Slot& slot, std::string text) {
        lines[*slot.task] = std::move(text);
        for (const auto& key : keys[*slot.task]) {
            // Erasing through the iterator removes a single entry. The keys were put in when the
            // source was handed out, so the search finds them.
            busy.erase(busy.find(key));
        }
        slot.task.reset();
        // Only an unbroken run of finished sources is logged: if source 1 ends before source 0,
        // its lines wait and both are written when 0 ends.
        while (logged < lines.size() && lines[logged]) {
            context.log.write(*lines[logged]);
            context.log.flush();
            ++logged;
        }
    };

    while (logged < sources.size()) {
        // Hand out sources in order; one that would meet a conversion in progress waits, and so
        // do all after it, so that the later of two such sources goes after the earlier.
        for (Slot& slot : slots) {
            if (slot.task || next == sources.size() || conflicts(next)) {
                continue;
            }
            if (!slot.worker) {
                slot.worker = Worker::start(command, library_threads, settings_text);
            }
            if (!slot.worker) {
                // No worker can be had: this source is converted here.
                JobLog own = JobLog::in_memory();
                ConversionContext here{context.settings, context.format, own, context.progress};
                // This blocks the loop until the source is done, so its keys need not be marked
                // busy: nothing else is handed out meanwhile.
                convert_listed_file(here, sources[next]);
                lines[next] = own.take_text();
                ++next;
                continue;
            }
            context.progress.show_file(sources[next]);
            context.progress.set_bar(5);
            slot.task = next;
            for (const auto& key : keys[next]) {
                // The keys are marked before sending, because finish takes them out again if the
                // send fails.
                busy.insert(key);
            }
            if (!slot.worker->send(sources[next])) {
                slot.worker.reset();
                finish(
                    slot,
                    "The file " + shown(sources[next]) +
                        " could not be converted: its conversion process could not be reached\r\n");
            }
            ++next;
        }
        // Sources converted in this process do not go through finish, so their lines are written
        // here.
        while (logged < lines.size() && lines[logged]) {
            context.log.write(*lines[logged]);
            context.log.flush();
            ++logged;
        }
        if (logged == sources.size()) {
            break;
        }

        std::vector<pollfd> waiting;
        std::vector<Slot*> owners;
        for (Slot& slot : slots) {
            if (slot.task) {
                waiting.push_back({slot.worker->output_fd(), POLLIN, 0});
                owners.push_back(&slot);
            }
        }
        // Nothing is running but sources remain, for example after a failed send; the next round
        // hands them out.
        if (waiting.empty()) {
            continue;
        }
        if (::poll(waiting.data(), waiting.size(), -1) < 0) {
            continue;
        }
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            // A worker that died also shows up here, as a hang-up; receive then gives no value and
            // the source is reported as failed.
            if (waiting[i].revents == 0) {
                continue;
            }
            Slot& slot = *owners[i];
            auto answer = slot.worker->receive();
            if (!answer) {
                // Dropping the worker reaps it, and the slot starts a new one for its next source.
                slot.worker.reset();
                answer = "The file " + shown(sources[*slot.task]) +
                         " could not be converted: its conversion process ended unexpectedly\r\n";
            }
            context.progress.set_bar(95);
            finish(slot, std::move(*answer));
        }
    }
}

int serve_conversions(int input, int output) {
    const auto settings_text = receive_message(input);
    if (!settings_text) {
        return 1;
    }
    const JobSettings settings = read_job_settings(IniDocument::parse(*settings_text));
    NullProgress no_window;
    // The loop ends when the parent closes the pipe, which is the normal way for a worker to
    // finish.
    while (const auto source = receive_message(input)) {
        JobLog log = JobLog::in_memory();
        ConversionContext context{settings, settings.image_type, log, no_window};
        convert_listed_file(context, *source);
        // An answer is sent even when the log text is empty, since the parent waits for one
        // message per source.
        if (!send_message(output, log.take_text())) {
            return 1;
        }
    }
    return 0;
}

} // namespace pixavo

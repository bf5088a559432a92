/*
 * Shows notices through the desktop's notification service and opens a notice's folder or log when
 * its action is chosen. A caller's tell() queues the notice and wakes a thread, which does all the
 * work on the bus: it sends the call, keeps the identifier from the reply, and starts the opener
 * when a signal names that identifier. The queue and the stop flag are shared under a mutex; the
 * rest of the changing state belongs to the thread, whose bus callbacks run inside sd_bus_process.
 * Destruction sets the flag, wakes the thread and joins it.
 */
#include "desktop_notices.h"

#include "unique_fd.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pixavo {

namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* service_path = "/org/freedesktop/Notifications";
constexpr const char* service_interface = "org.freedesktop.Notifications";
// The notifications the service may still show whose action this process answers; the oldest
// is forgotten first.
constexpr std::size_t remembered_notices = 32;

// Closes the connection as well as dropping the reference, so it ends even if something else still
// refers to the bus.
struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct SlotUnref {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

// The bus at `address` as a client, its connection begun (it completes as the bus is processed);
// none when it cannot be begun.
Bus connect(const std::string& address) {
    sd_bus* made = nullptr;
    if (sd_bus_new(&made) < 0) {
        return {};
    }
    // Owned from here on, so each failing step below releases the half-made bus on return.
    Bus bus(made);
    if (sd_bus_set_address(bus.get(), address.c_str()) < 0 ||
        sd_bus_set_bus_client(bus.get(), 1) < 0 ||
        sd_bus_set_method_call_timeout(
            bus.get(), static_cast<std::uint64_t>(notice_call_timeout_ms) * 1000) < 0 ||
        sd_bus_start(bus.get()) < 0) {
        return {};
    }
    return bus;
}

// Starts the desktop's opener for `opened`, its input and output the null device, with the
// signals as a new program has them (this process blocks its stop signals and ignores SIGPIPE);
// its process identifier, or -1.
pid_t start_opener(const std::filesystem::path& opened) {
    const std::string url = opener_url(opened);
    std::string program = "xdg-open";
    // argv points into `program` and `url`, so both must live until posix_spawnp has returned.
    std::vector<char*> argv{program.data(), const_cast<char*>(url.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    // A signal mask is inherited by a new program: without the empty one the opener would start
    // with this process's stop signals blocked.
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored in the new program, unlike a handled one, so SIGPIPE has to
    // be put back by name.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, and the identifier may be left unspecified on
    // failure, hence the reset to -1.
    if (::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace

// Owns the thread and what it works with. Callers touch just the queue, the stop flag and the wake
// descriptor; code that reaches for the bus, `sent`, `shown` or `openers` must run on the thread,
// since no lock covers them.
struct DesktopNotices::Connection {
    // The address is captured by copy, because the parameter is gone once the constructor returns
    // while the thread may still need it.
    explicit Connection(std::string address) : thread([this, address] { run(address); }) {}
    // The flag is set before the wake, so that the woken thread sees it; without the wake, a poll
    // without a time limit could keep join() waiting. Notices still queued then are dropped. The
    // members are destroyed after the join, when the thread no longer uses them.
    ~Connection() {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        wake();
        thread.join();
    }

    // Does no bus work, so a slow service does not hold up the caller. Without a bus the notice is
    // still queued, and send() drops it.
    void tell(CycleNotice notice) {
        {
            const std::lock_guard lock(mutex);
            queued.push_back(std::move(notice));
        }
        wake();
    }

private:
    void wake() {
        // The eventfd adds up what is written until it is read, so a wake that comes before the
        // thread polls is not lost. Several wakes may merge into one, which is enough because
        // run() takes the whole queue.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(woken.get(), &one, sizeof one);
    }

    // The thread: the bus, its notices and signals, until the connection goes.
    void run(const std::string& address) {
        bus = connect(address);
        if (bus) {
            listen_for_actions();
        }
        for (;;) {
            std::deque<CycleNotice> to_send;
            {
                const std::lock_guard lock(mutex);
                if (stopping) {
                    break;
                }
                // Takes the whole queue at once, so that sending happens outside the lock and
                // tell() can go on adding.
                to_send.swap(queued);
            }
            for (const CycleNotice& notice : to_send) {
                send(notice);
            }
            reap_openers();
            if (bus) {
                int processed = 0;
                // A positive result means that progress was made and more may be waiting, so it is
                // called until it returns 0. on_reply, on_action and on_closed run within these
                // calls.
                while ((processed = sd_bus_process(bus.get(), nullptr)) > 0) {
                }
                if (processed < 0) {
                    forget_bus(); // closed or broken: later notices are dropped
                }
            }
            wait_for_work();
        }
        forget_bus();
    }

    void forget_bus() {
        // The matches go before the bus they are registered on. The identifiers go too: without
        // this connection no signal can reach them.
        action_match.reset();
        closed_match.reset();
        bus.reset();
        shown.clear();
    }

    // Until the bus or a new notice has something to do, its next call's time limit, or, while
    // an opener runs, a second (to reap it).
    void wait_for_work() {
        std::vector<pollfd> fds{{woken.get(), POLLIN, 0}};
        // The end of a child process does not wake poll, so a running opener needs the one-second
        // limit; -1 waits without limit.
        int timeout = openers.empty() ? -1 : 1000;
        if (bus) {
            const int events = sd_bus_get_events(bus.get());
            const int fd = sd_bus_get_fd(bus.get());
            if (events >= 0 && fd >= 0) {
                fds.push_back({fd, static_cast<short>(events), 0});
            }
            std::uint64_t until = 0;
            // The bus gives an absolute time on the monotonic clock in microseconds, with
            // UINT64_MAX for no limit.
            if (sd_bus_get_timeout(bus.get(), &until) >= 0 && until != UINT64_MAX) {
                timespec now{};
                ::clock_gettime(CLOCK_MONOTONIC, &now);
                const std::uint64_t now_us = static_cast<std::uint64_t>(now.tv_sec) * 1000000 +
                                             static_cast<std::uint64_t>(now.tv_nsec) / 1000;
                // Rounded up, so that poll does not return just before the time and spin: 1500
                // microseconds left give 2 ms. A time already past gives 0.
                const auto left_ms =
                    static_cast<int>(until > now_us ? (until - now_us + 999) / 1000 : 0);
                // A timeout of -1 has to be replaced, since the minimum of -1 and 2 would still
                // wait without limit; 1000 and 2 give 2.
                timeout = timeout < 0 ? left_ms : std::min(timeout, left_ms);
            }
        }
        if (::poll(fds.data(), fds.size(), timeout) > 0 && (fds[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            // One read sets the counter back to zero however many wakes it holds; left unread, it
            // would make each later poll return at once.
            [[maybe_unused]] const auto read = ::read(woken.get(), &count, sizeof count);
        }
    }

    // ActionInvoked and NotificationClosed of the service, matched without waiting for the bus.
    void listen_for_actions() {
        // Keeping the slot keeps the match alive. If a match cannot be made, notices are still
        // sent, but that signal goes unanswered.
        sd_bus_slot* slot = nullptr;
        if (sd_bus_match_signal_async(bus.get(), &slot, nullptr, service_path, service_interface,
                                      "ActionInvoked", &Connection::on_action, nullptr,
                                      this) >= 0) {
            action_match.reset(slot);
        }
        slot = nullptr;
        if (sd_bus_match_signal_async(bus.get(), &slot, nullptr, service_path, service_interface,
                                      "NotificationClosed", &Connection::on_closed, nullptr,
                                      this) >= 0) {
            closed_match.reset(slot);
        }
    }

    // Sends Notify without waiting for its answer, which names the notification on_reply keeps.
    void send(const CycleNotice& notice) {
        if (!bus) {
            return;
        }
        sd_bus_message* made = nullptr;
        if (sd_bus_message_new_method_call(bus.get(), &made, service, service_path,
                                           service_interface, "Notify") < 0) {
            return;
        }
        const Message call(made);
        const std::string label = notice.action_label;
        // The arguments must follow the order and types of Notify: 0 asks for a new notification
        // instead of replacing one, the two strings are one action's key and label, and the final
        // -1 leaves the expiry to the service.
        if (sd_bus_message_append(call.get(), "susss", "Pixavo_imgmill", 0u, "net.pixavo.imgmill",
                                  notice.summary.c_str(), notice.body.c_str()) < 0 ||
            sd_bus_message_append(call.get(), "as", 2, "default", label.c_str()) < 0 ||
            sd_bus_message_append(call.get(), "a{sv}", 1, "desktop-entry", "s",
                                  "net.pixavo.imgmill") < 0 ||
            sd_bus_message_append(call.get(), "i", -1) < 0) {
            return;
        }
        // On the heap, so that the address given to the bus stays valid when `sent` grows. If the
        // call is refused, the record is freed here; otherwise on_reply releases it, and cannot
        // run before the push because both happen on this thread.
        auto pending = std::make_unique<Pending>(Pending{this, notice.opened});
        // The call's slot floats: the bus frees it with the reply or with the bus.
        if (sd_bus_call_async(bus.get(), nullptr, call.get(), &Connection::on_reply, pending.get(),
                              0) >= 0) {
            sent.push_back(std::move(pending));
        }
    }

    struct Pending {
        Connection* connection;
        std::filesystem::path opened;
    };

    // Runs for an error or an expired time limit too, so the record is released in those cases as
    // well. The path is copied into `shown` before the erase, after which `pending` must not be
    // used.
    static int on_reply(sd_bus_message* reply, void* data, sd_bus_error*) {
        auto* pending = static_cast<Pending*>(data);
        Connection& self = *pending->connection;
        std::uint32_t id = 0;
        if (!sd_bus_message_is_method_error(reply, nullptr) &&
            sd_bus_message_read(reply, "u", &id) >= 0) {
            self.shown.emplace_back(id, pending->opened);
            // The 33rd entry pushes out the first; choosing the action of that older notice then
            // does nothing.
            if (self.shown.size() > remembered_notices) {
                self.shown.erase(self.shown.begin());
            }
        }
        std::erase_if(self.sent, [pending](const auto& kept) { return kept.get() == pending; });
        return 0;
    }

    // An identifier missing from `shown`, such as that of another program's notification, is
    // ignored. The action's key is not compared, as send() offers a single action. The entry stays
    // until the notification is closed or pushed out.
    static int on_action(sd_bus_message* signal, void* data, sd_bus_error*) {
        auto& self = *static_cast<Connection*>(data);
        std::uint32_t id = 0;
        const char* action = nullptr;
        if (sd_bus_message_read(signal, "us", &id, &action) < 0) {
            return 0;
        }
        for (const auto& [shown_id, opened] : self.shown) {
            if (shown_id == id) {
                const pid_t opener = start_opener(opened);
                if (opener > 0) {
                    self.openers.push_back(opener);
                }
                break;
            }
        }
        return 0;
    }

    static int on_closed(sd_bus_message* signal, void* data, sd_bus_error*) {
        auto& self = *static_cast<Connection*>(data);
        std::uint32_t id = 0;
        if (sd_bus_message_read(signal, "u", &id) >= 0) {
            std::erase_if(self.shown, [id](const auto& kept) { return kept.first == id; });
        }
        return 0;
    }

    void reap_openers() {
        // waitpid gives 0 while the opener still runs, which keeps it in the list; its identifier
        // (now reaped) or -1 (nothing to wait for) drops it.
        std::erase_if(openers, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
    }

    UniqueFd woken{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    std::mutex mutex; // of `queued` and `stopping`
    std::deque<CycleNotice> queued;
    bool stopping = false;
    // Of the thread alone:
    Bus bus;
    Slot action_match;
    Slot closed_match;
    std::vector<std::unique_ptr<Pending>> sent;                         // calls not yet answered
    std::vector<std::pair<std::uint32_t, std::filesystem::path>> shown; // by notification
    std::vector<pid_t> openers;                                         // not yet reaped
    std::thread thread; // last: it starts once everything above is there
};

// With a null or empty address there is no connection and no thread, and tell() does nothing.
DesktopNotices::DesktopNotices(const char* bus_address) {
    if (bus_address != nullptr && *bus_address != '\0') {
        connection_ = std::make_unique<Connection>(bus_address);
    }
}

// Defined here, where Connection is a complete type and can be destroyed; this waits for the
// thread to end.
DesktopNotices::~DesktopNotices() = default;

void DesktopNotices::tell(CycleNotice notice) {
    if (connection_) {
        connection_->tell(std::move(notice));
    }
}

} // namespace pixavo

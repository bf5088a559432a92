#include "arrivals.h"

#include "jobs/source_discovery.h"
#include "jpeg_names.h"
#include "model/job_log.h"
#include "model/job_settings.h"
#include "open_folder.h"
#include "path_rules.h"
#include "profile.h"
#include "skipped_folders.h"
#include "stop/stop_request.h"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <system_error>

namespace pixavo {

namespace arrival_line {

std::string network_folder(const std::string& folder, const std::string& kind) {
    return "The folder " + shown(folder) + " lies on a network file system (" + kind +
           "): files that other machines put there are converted at the next scan";
}

std::string over_limit(const std::string& folder) {
    return "The folder " + shown(folder) +
           " cannot be watched: the system's limit of watched folders is reached; files that "
           "arrive there are converted at the next scan";
}

std::string overflow() {
    return "Too many changes at once in the watched folders: the files among them are converted "
           "at the next scan";
}

std::string unavailable(const std::string& folder, const std::string& reason) {
    return "The folder " + shown(folder) + " cannot be watched (" + reason +
           "): files that arrive there are converted at the next scan";
}

} // namespace arrival_line

using std::chrono::milliseconds;

WatchedArrivals::WatchedArrivals(std::filesystem::path settings_file, std::filesystem::path job_log,
                                 const WrittenFiles& written,
                                 std::optional<std::size_t> most_watches)
    : settings_file_(std::move(settings_file)), job_log_(std::move(job_log)), written_(written),
      watch_(most_watches) {}

void WatchedArrivals::before_cycle() {
    {
        // What arrived so far is this cycle's to take; its looks stay for its walk.
        const std::lock_guard lock(looks_mutex_);
        first_arrival_.reset();
        cycle_began_ = std::chrono::steady_clock::now();
    }
    const JobSettings settings = read_job_settings(load_profile(settings_file_));
    if (settings.source.empty()) {
        return; // the job says so and ends the scan
    }
    Followed wanted{normal_path_form(settings.source), settings.recurse != 0,
                    folders_to_skip(settings)};
    if (!followed_ || *followed_ != wanted || watch_.watched() == 0) {
        watch_.follow(wanted.source, wanted.recursive, wanted.skipped);
        followed_ = std::move(wanted);
    }
    say_gaps();
}

void WatchedArrivals::after_cycle() {
    {
        // The looks that the cycle's walk had are done with.
        const std::lock_guard lock(looks_mutex_);
        std::erase_if(looks_,
                      [this](const auto& entry) { return entry.second.moment < cycle_began_; });
    }
    // The changes of the cycle, in order: the converter's own outputs, moves and removals among
    // them are no arrival, whatever the order in which they came.
    any_arrival(watch_.read_changes());
    say_gaps();
}

void WatchedArrivals::left_for_later(const std::string& path, bool open) {
    if (open) {
        return;
    }
    const Result<UniqueFd> folder = open_folder(split_path(path).folder, O_PATH);
    std::optional<Look> look;
    if (folder) {
        look = look_at(folder->get(), std::string(file_name_of(path)));
    }
    keep_look(path, look && look->error == 0 ? look : std::nullopt); // a file gone: no arrival
}

std::optional<EarlierLook> WatchedArrivals::earlier_look(const std::string& path) const {
    const std::lock_guard lock(looks_mutex_);
    const auto found = looks_.find(path);
    if (found == looks_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<ScanClock::time_point> WatchedArrivals::first_settled() const {
    const std::lock_guard lock(looks_mutex_);
    if (!first_arrival_) {
        return std::nullopt;
    }
    return *first_arrival_ + settling_time;
}

void WatchedArrivals::keep_look(const std::string& path, std::optional<Look> look) {
    const std::lock_guard lock(looks_mutex_);
    if (!look) {
        looks_.erase(path);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    looks_.insert_or_assign(path, EarlierLook{*look, now});
    if (!first_arrival_) {
        first_arrival_ = now;
    }
}

bool WatchedArrivals::wait(milliseconds pause, const std::stop_token& stop) {
    const StopWake wake(stop);
    while (!stop.stop_requested() && pause > milliseconds(0)) {
        pollfd waiting[] = {{wake.fd(), POLLIN, 0}, {watch_.fd(), POLLIN, 0}};
        const auto begun = std::chrono::steady_clock::now();
        // A wake that could not be made is made up for by short waits.
        const milliseconds part =
            std::min(pause, wake.fd() >= 0 ? milliseconds(INT_MAX) : milliseconds(100));
        ::poll(waiting, 2, static_cast<int>(part.count()));
        pause -= std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - begun);
        if ((waiting[1].revents & POLLIN) != 0) {
            const bool arrived = any_arrival(watch_.read_changes());
            say_gaps();
            if (arrived) {
                break;
            }
        }
    }
    return stop.stop_requested();
}

bool WatchedArrivals::any_arrival(const std::vector<WatchedChange>& changes) {
    // Each change is looked at, so that every arrival among them has its look.
    bool found = false;
    for (const WatchedChange& change : changes) {
        if (change.left) {
            continue;
        }
        if (change.folder) {
            found = (followed_ && followed_->recursive && arrival_in_tree(change.path)) || found;
        } else {
            found = arrival(change.path) || found;
        }
    }
    return found;
}

// A file that a cycle would take now or once it is closed: a JPEG name that a walk takes, a file
// that is there, not one the converter wrote, not a source it converted or could not read as it
// is now, and that nobody is writing (its closing is told when they are done).
bool WatchedArrivals::arrival(const std::string& path) {
    const std::string folder = split_path(path).folder;
    const std::string name(file_name_of(path));
    if (name.empty() || !is_jpeg_name(name) ||
        (followed_ && followed_->recursive && name.front() == '.')) {
        return false;
    }
    const Result<UniqueFd> opened = open_folder(folder, O_PATH);
    if (!opened) {
        keep_look(path, std::nullopt);
        return false;
    }
    const UniqueFd& parent = *opened;
    // Taken before anything else is asked of the file, so that it is no later than what the
    // answers tell of.
    const Look look = look_at(parent.get(), name);
    auto now = stamp_at(parent.get(), name.c_str(), true);
    if (!now) {
        now = stamp_at(parent.get(), name.c_str(), false);
    }
    bool arrived = now && !written_.wrote(*now) && !written_.unreadable_unchanged(path, *now);
    if (arrived) {
        const auto converted = written_.sources.find(path);
        arrived =
            (converted == written_.sources.end() || !converted->second.source.matches(*now)) &&
            !open_for_writing(parent.get(), name);
    }
    keep_look(path, arrived ? std::optional(look) : std::nullopt);
    return arrived;
}

// True when the folder that arrived holds a file a cycle would take, in the folders a walk enters.
bool WatchedArrivals::arrival_in_tree(const std::string& folder) {
    const SkippedFolders skipped(followed_->skipped);
    const std::string name(file_name_of(folder));
    if (name.empty() || name.front() == '.' || skipped.contains(folder)) {
        return false;
    }
    bool found = false;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string path = it->path().string();
        if (it->is_directory(error) && !it->is_symlink(error)) {
            if (name.front() == '.' || skipped.contains(path)) {
                it.disable_recursion_pending();
            }
            continue;
        }
        found = arrival(path) || found;
    }
    return found;
}

void WatchedArrivals::say_gaps() {
    const WatchGaps& gaps = watch_.gaps();
    if (!gaps.unavailable.empty() && !said_unavailable_ && followed_) {
        said_unavailable_ = true;
        say(arrival_line::unavailable(followed_->source, gaps.unavailable));
    }
    if (!gaps.network_folder.empty() && !said_network_) {
        said_network_ = true;
        say(arrival_line::network_folder(gaps.network_folder, gaps.network_kind));
    }
    if (!gaps.over_limit_folder.empty() && !said_limit_) {
        said_limit_ = true;
        say(arrival_line::over_limit(gaps.over_limit_folder));
    }
    if (gaps.overflowed && !said_overflow_) {
        said_overflow_ = true;
        say(arrival_line::overflow());
    }
}

void WatchedArrivals::say(const std::string& line) {
    if (auto log = JobLog::open_append(job_log_)) {
        log->line(line);
        log->flush();
    }
}

} // namespace pixavo

// Converting on arrival: the folders a scan walks, watched between its cycles, so that a cycle
// starts as soon as a file arrives there; the periodic scan stays for what the watch cannot see.
#pragma once

#include "folder_watch.h"
#include "jobs/source_discovery.h"
#include "model/file_identity.h"
#include "scan_loop.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace pixavo {

// The lines the job log gets, once each, for what the watch cannot see; the next periodic scan
// converts what arrives there.
namespace arrival_line {
std::string network_folder(const std::string& folder, const std::string& kind);
std::string over_limit(const std::string& folder);
std::string overflow();
std::string unavailable(const std::string& folder, const std::string& reason);
} // namespace arrival_line

class WatchedArrivals final : public Arrivals {
public:
    // Follows the folders that the settings in `settings_file` name for each cycle (re-read
    // before each cycle, as each job reads them); says what the watch cannot see in the job log
    // `job_log`; knows the converter's own files by `written`, the files its jobs wrote, moved
    // and converted. `most_watches`: a lower limit of watched folders than the system's.
    WatchedArrivals(std::filesystem::path settings_file, std::filesystem::path job_log,
                    const WrittenFiles& written,
                    std::optional<std::size_t> most_watches = std::nullopt);

    void before_cycle() override;
    void after_cycle() override;
    bool wait(std::chrono::milliseconds pause, const std::stop_token& stop) override;
    bool keep_moments() const override { return true; }
    std::optional<ScanClock::time_point> first_settled() const override;

    // A source that the cycle's walk left for later (JobEnvironment::left_for_later): one that
    // changed between its two looks, and nobody writes to, is looked at once more now and taken
    // by the cycle that follows once that look is settling_time old; one open for writing is
    // taken once it is closed, which the watch sees. Called from the cycle's thread.
    void left_for_later(const std::string& path, bool open);

    // The look taken at the file `path` when the watch last told of it, if it was an arrival
    // then and that was after the cycle before began (JobEnvironment::earlier_look). Called from
    // the cycle's thread.
    std::optional<EarlierLook> earlier_look(const std::string& path) const;

private:
    // True when one of `changes` is something a cycle is to convert.
    bool any_arrival(const std::vector<WatchedChange>& changes);
    // Each keeps the look at the arrivals it finds (and forgets an older look at a file that is
    // no arrival now).
    bool arrival(const std::string& path);
    bool arrival_in_tree(const std::string& folder);
    void keep_look(const std::string& path, std::optional<Look> look);
    void say_gaps();
    void say(const std::string& line);

    std::filesystem::path settings_file_;
    std::filesystem::path job_log_;
    const WrittenFiles& written_;
    FolderWatch watch_;
    // What the watch follows: the source folder, recursion, the folders skipped.
    struct Followed {
        std::string source;
        bool recursive = false;
        std::vector<std::string> skipped;
        bool operator==(const Followed&) const = default;
    };
    std::optional<Followed> followed_;

    // Of what follows, which the cycle's thread reads and adds to.
    mutable std::mutex looks_mutex_;
    // The look at each arrival since the cycle before began, when it was told.
    std::map<std::string, EarlierLook> looks_;
    // When the earliest of them was looked at; none: nothing arrived since the last cycle began.
    std::optional<ScanClock::time_point> first_arrival_;
    ScanClock::time_point cycle_began_{};

    // Said in the job log already.
    bool said_network_ = false;
    bool said_limit_ = false;
    bool said_overflow_ = false;
    bool said_unavailable_ = false;
};

} // namespace pixavo

// The scan loop: a job, a pause, the next job, until a stop request or a job that fails.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

namespace pixavo {

// The least time from the start of one scan cycle to the start of the next, whatever the scan
// delay says.
inline constexpr std::chrono::seconds shortest_scan_cycle{4};

// How long the scan loop waits after a cycle that took `cycle_took`: the scan delay in minutes (a
// delay below 1 counts as 0), and at least what keeps shortest_scan_cycle between cycle starts.
std::chrono::milliseconds scan_pause(int delay_minutes, std::chrono::milliseconds cycle_took);

// The time the scan loop measures its cycles by, and its wait between them.
class ScanClock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    ScanClock() = default;
    ScanClock(const ScanClock&) = delete;
    ScanClock& operator=(const ScanClock&) = delete;
    virtual ~ScanClock() = default;

    virtual time_point now() const = 0;
    // Waits for `pause`, or less when `stop` is requested before it is over. True when it was
    // requested (also before the wait began).
    virtual bool wait(std::chrono::milliseconds pause, const std::stop_token& stop) = 0;

    // True for arrivals that keep the moment each arrival was looked at: those start a cycle once
    // the earliest arrival's look is settling_time old (first_settled). The others start a cycle
    // when their wait ends, but never sooner than shortest_scan_cycle after the cycle before.
    virtual bool keep_moments() const { return false; }
    // When the earliest arrival since the last cycle began was looked at, plus settling_time; none
    // when nothing has arrived since.
    virtual std::optional<ScanClock::time_point> first_settled() const { return std::nullopt; }
};

// The clock of the running converter: the steady clock, and a wait on it that a stop request
// ends at once.
class SteadyScanClock final : public ScanClock {
public:
    time_point now() const override;
    bool wait(std::chrono::milliseconds pause, const std::stop_token& stop) override;
};

// What else ends the wait between two scan cycles of a scan that converts on arrival: files that
// arrive in the source folder (or its tree) for the next cycle to convert.
class Arrivals {
public:
    Arrivals() = default;
    Arrivals(const Arrivals&) = delete;
    Arrivals& operator=(const Arrivals&) = delete;
    virtual ~Arrivals() = default;

    // Before each cycle: the folders that cycle walks are watched from now on.
    virtual void before_cycle() = 0;
    // After each cycle: what came during it is looked at; what the cycle itself wrote, moved or
    // removed is no arrival.
    virtual void after_cycle() = 0;
    // Waits until something has arrived that a cycle is to convert, `pause` is over, or `stop`
    // is requested (also before the wait began). True when it was requested.
    virtual bool wait(std::chrono::milliseconds pause, const std::stop_token& stop) = 0;

    // True for arrivals that keep the moment each arrival was looked at: those start a cycle once
    // the earliest arrival's look is settling_time old (first_settled). The others start a cycle
    // when their wait ends, but never sooner than shortest_scan_cycle after the cycle before.
    virtual bool keep_moments() const { return false; }
    // When the earliest arrival since the last cycle began was looked at, plus settling_time; none
    // when nothing has arrived since.
    virtual std::optional<ScanClock::time_point> first_settled() const { return std::nullopt; }
};

// Runs scan cycles until one ends with a code other than job_end::normal, or `stop` is requested;
// returns the code of the last cycle, job_end::normal when the stop came during a pause. Each
// cycle calls `record` and then `run_cycle`; after it the loop waits on `clock` for
// scan_pause(delay_minutes, the time the cycle took). A stop request ends the wait at once and no
// further cycle begins; a cycle in progress sees the request itself. With `arrivals`, their
// before_cycle and after_cycle come around each cycle, and an arrival ends the wait early: arrivals
// that keep their moments start the next cycle at first_settled, however soon after the cycle
// before (each such cycle needs an arrival of its own); the others never before
// shortest_scan_cycle from the start of the cycle before.
int run_scan_loop(ScanClock& clock, int delay_minutes, const std::function<void()>& record,
                  const std::function<int()>& run_cycle, const std::stop_token& stop,
                  Arrivals* arrivals = nullptr);

} // namespace pixavo

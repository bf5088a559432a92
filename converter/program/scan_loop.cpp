#include "scan_loop.h"

#include "jobs/run_job.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace pixavo {

using std::chrono::milliseconds;

milliseconds scan_pause(int delay_minutes, milliseconds cycle_took) {
    const milliseconds delay = std::chrono::minutes(std::max(delay_minutes, 0));
    const milliseconds rest_of_shortest_cycle = shortest_scan_cycle - cycle_took;
    return std::max({delay, rest_of_shortest_cycle, milliseconds(0)});
}

ScanClock::time_point SteadyScanClock::now() const {
    return std::chrono::steady_clock::now();
}

bool SteadyScanClock::wait(milliseconds pause, const std::stop_token& stop) {
    // Waited for in parts, so that no clock reading plus a part can overflow.
    constexpr milliseconds longest_part = std::chrono::hours(24);
    std::mutex mutex; // of the wait alone
    std::condition_variable_any nothing_else;
    std::unique_lock lock(mutex);
    while (pause > milliseconds(0) && !stop.stop_requested()) {
        const auto begun = std::chrono::steady_clock::now();
        nothing_else.wait_for(lock, stop, std::min(pause, longest_part), [] { return false; });
        pause -= std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - begun);
    }
    return stop.stop_requested();
}

namespace {

milliseconds until(const ScanClock& clock, ScanClock::time_point moment) {
    return std::max(std::chrono::ceil<milliseconds>(moment - clock.now()), milliseconds(0));
}

// Waits until the earliest arrival is settled enough for a cycle, or else until `periodic`, the
// start of the next periodic cycle. True when a stop was requested.
bool wait_for_arrivals(ScanClock& clock, Arrivals& arrivals, ScanClock::time_point periodic,
                       const std::stop_token& stop) {
    for (;;) {
        // Till then the arrivals' wait goes on, so that what arrives meanwhile is looked at as it
        // comes.
        const ScanClock::time_point end =
            std::min(arrivals.first_settled().value_or(periodic), periodic);
        const milliseconds left = until(clock, end);
        if (left <= milliseconds(0)) {
            return stop.stop_requested();
        }
        if (arrivals.wait(left, stop)) {
            return true;
        }
    }
}

} // namespace

int run_scan_loop(ScanClock& clock, int delay_minutes, const std::function<void()>& record,
                  const std::function<int()>& run_cycle, const std::stop_token& stop,
                  Arrivals* arrivals) {
    for (;;) {
        const ScanClock::time_point started = clock.now();
        record();
        if (arrivals != nullptr) {
            arrivals->before_cycle();
        }
        const int code = run_cycle();
        if (code != job_end::normal || stop.stop_requested()) {
            return code;
        }
        if (arrivals != nullptr) {
            arrivals->after_cycle();
        }
        const auto took = std::chrono::duration_cast<milliseconds>(clock.now() - started);
        const milliseconds pause = scan_pause(delay_minutes, took);
        if (arrivals == nullptr) {
            if (clock.wait(pause, stop)) {
                return job_end::normal;
            }
            continue;
        }
        if (!arrivals->keep_moments()) {
            // Nothing starts a cycle sooner than the shortest cycle allows; what arrives meanwhile
            // waits for the arrivals' wait after it.
            const milliseconds least = std::max(shortest_scan_cycle - took, milliseconds(0));
            if (clock.wait(least, stop) || arrivals->wait(pause - least, stop)) {
                return job_end::normal;
            }
            continue;
        }
        if (wait_for_arrivals(clock, *arrivals, clock.now() + pause, stop)) {
            return job_end::normal;
        }
    }
}

} // namespace pixavo

// The scan loop on a clock the test moves: when cycles start, when the loop ends and with what
// code, and how often a scan writes the settings file to record itself.
#include "jobs/run_job.h"
#include "process_record.h"
#include "profile.h"
#include "run_control.h"
#include "scan_loop.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace pixavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::milliseconds;
using testing::TempDir;
using testing::write_file;

// A clock whose time moves only when the loop waits on it or a cycle works, at once, by as much
// as the wait or the work takes. When the time reaches `stop_at`, it stops there and the stop is
// requested; after that the time stands still, as a stopped job and a stopped wait end at once.
class VirtualClock final : public ScanClock {
public:
    explicit VirtualClock(milliseconds stop_at) : stop_at_(stop_at) {}

    time_point now() const override { return time_point{} + elapsed_; }
    bool wait(milliseconds pause, const std::stop_token& stop) override {
        pass(pause);
        return stop.stop_requested();
    }

    // Moves the time on by `span` (a wait, or the work of a cycle), or to the stop moment when that
    // comes first, and then requests the stop.
    void pass(milliseconds span) {
        if (stop_.stop_requested()) {
            return;
        }
        if (span >= stop_at_ - elapsed_) {
            elapsed_ = stop_at_;
            stop_.request_stop();
            return;
        }
        elapsed_ += span;
    }
    milliseconds elapsed() const { return elapsed_; }
    std::stop_token stop_token() const { return stop_.get_token(); }

private:
    milliseconds elapsed_{0};
    milliseconds stop_at_;
    std::stop_source stop_;
};

// The scan delay that settings with `delay` as [PARAMS] scan_delay give (none: the key is absent).
int delay_from_settings(const char* delay) {
    std::string text = "[PARAMS]\nscan=1\n";
    if (delay != nullptr) {
        text += "scan_delay=" + std::string(delay) + "\n";
    }
    return scan_delay_minutes(IniDocument::parse(text));
}

// Moments as numbers of milliseconds, for readable failures.
std::vector<milliseconds::rep> in_ms(const std::vector<milliseconds>& moments) {
    std::vector<milliseconds::rep> numbers;
    for (const milliseconds moment : moments) {
        numbers.push_back(moment.count());
    }
    return numbers;
}

TEST(ScanDelay, CyclesStartAsTheDelayAndTheShortestCycleSayUntilAStopOrAFailure) {
    using job_end::no_source;
    using job_end::no_target;
    using job_end::normal;
    struct Case {
        const char* name;
        const char* delay;              // as the settings file says it; none when absent
        std::vector<milliseconds> took; // by cycle; the last one for all later cycles
        milliseconds stop_at;
        std::vector<int> codes; // what the cycles return, by cycle; normal for all later cycles
        std::vector<milliseconds> starts;
        int code;
        milliseconds ends_at;
    };
    const Case cases[] = {
        {"delay 0", "0", {1s}, 10s, {}, {0s, 4s, 8s}, normal, 10s},
        {"negative delay", "-5", {1s}, 10s, {}, {0s, 4s, 8s}, normal, 10s},
        {"delay that is not a number", "soon", {1s}, 10s, {}, {0s, 4s, 8s}, normal, 10s},
        {"empty delay: 1 minute", "", {0s}, 150s, {}, {0s, 60s, 120s}, normal, 150s},
        {"absent delay: 1 minute", nullptr, {0s}, 150s, {}, {0s, 60s, 120s}, normal, 150s},
        {"cycles that take no time", "0", {0s}, 10s, {}, {0s, 4s, 8s}, normal, 10s},
        {"delay of 1 minute", "1", {0s}, 150s, {}, {0s, 60s, 120s}, normal, 150s},
        {"1 minute from each cycle's end", "1", {1s}, 150s, {}, {0s, 61s, 122s}, normal, 150s},
        {"delay beyond the numbers", "99999999999", {1s}, 1000h, {}, {0s}, normal, 1000h},
        {"long cycles follow at once", "0", {5s}, 16s, {}, {0s, 5s, 10s, 15s}, normal, 16s},
        {"a long cycle, then short ones", "0", {5s, 1s}, 14s, {}, {0s, 5s, 9s, 13s}, normal, 14s},
        {"stop during the wait", "0", {1s}, 2s, {}, {0s}, normal, 2s},
        {"stop during a long delay", "10", {1s}, 5min, {}, {0s}, normal, 5min},
        {"stop at the end of a wait", "0", {1s}, 4s, {}, {0s}, normal, 4s},
        {"stop during a cycle", "0", {1s}, 4500ms, {}, {0s, 4s}, normal, 4500ms},
        {"failing cycle", "0", {1s}, 1h, {normal, normal, no_source}, {0s, 4s, 8s}, no_source, 9s},
        {"failing first cycle", "1", {1s}, 1h, {no_target}, {0s}, no_target, 1s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock(c.stop_at);
        std::vector<milliseconds> records;
        std::vector<milliseconds> starts;
        const int code = run_scan_loop(
            clock, delay_from_settings(c.delay),
            [&] {
                EXPECT_EQ(records.size(), starts.size()) << "one record before each cycle";
                records.push_back(clock.elapsed());
            },
            [&] {
                const std::size_t index = starts.size();
                starts.push_back(clock.elapsed());
                clock.pass(c.took[std::min(index, c.took.size() - 1)]);
                return index < c.codes.size() ? c.codes[index] : normal;
            },
            clock.stop_token());
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(in_ms(starts), in_ms(c.starts));
        EXPECT_EQ(in_ms(records), in_ms(c.starts));
        EXPECT_EQ(clock.elapsed().count(), c.ends_at.count()) << "the moment the loop ended";
    }
}

// Arrivals at moments of a virtual clock: each ends the wait it falls in (or the next wait, when it
// comes while a cycle runs or before the shortest cycle is over), once.
class VirtualArrivals final : public Arrivals {
public:
    VirtualArrivals(VirtualClock& clock, std::vector<milliseconds> moments)
        : clock_(clock), moments_(std::move(moments)) {}

    void before_cycle() override { ++before_; }
    void after_cycle() override { ++after_; }
    bool wait(milliseconds pause, const std::stop_token& stop) override {
        const milliseconds now = clock_.elapsed();
        if (next_ < moments_.size() && moments_[next_] <= now) {
            // Came during the cycle or the shortest cycle's wait: the next cycle starts at once,
            // and takes whatever else came meanwhile.
            while (next_ < moments_.size() && moments_[next_] <= now) {
                ++next_;
            }
        } else if (next_ < moments_.size() && moments_[next_] - now < pause) {
            clock_.pass(moments_[next_++] - now);
        } else {
            clock_.pass(pause);
        }
        return stop.stop_requested();
    }
    int before_ = 0;
    int after_ = 0;

private:
    VirtualClock& clock_;
    std::vector<milliseconds> moments_;
    std::size_t next_ = 0;
};

TEST(ScanArrivals, AnArrivalStartsTheNextCycleButNeverSoonerThanTheShortestCycle) {
    struct Case {
        const char* name;
        const char* delay;
        std::vector<milliseconds> arrivals;
        milliseconds stop_at;
        std::vector<milliseconds> starts;
    };
    const Case cases[] = {
        {"nothing arrives: the delay", "1", {}, 150s, {0s, 61s, 122s}},
        {"arrivals between the cycles", "60", {10s, 30s}, 100s, {0s, 10s, 30s}},
        {"an arrival during the shortest cycle waits for its end", "60", {2s}, 100s, {0s, 4s}},
        {"an arrival during a cycle starts the next one after it",
         "60",
         {10s, 10500ms},
         100s,
         {0s, 10s, 14s}},
        {"the delay still comes after an arrival", "1", {10s}, 100s, {0s, 10s, 71s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock(c.stop_at);
        VirtualArrivals arrivals(clock, c.arrivals);
        std::vector<milliseconds> starts;
        const int code = run_scan_loop(
            clock, delay_from_settings(c.delay), [] {},
            [&] {
                starts.push_back(clock.elapsed());
                clock.pass(1s);
                return job_end::normal;
            },
            clock.stop_token(), &arrivals);
        EXPECT_EQ(code, job_end::normal);
        EXPECT_EQ(in_ms(starts), in_ms(c.starts));
        EXPECT_EQ(arrivals.before_, static_cast<int>(starts.size()));
        EXPECT_EQ(arrivals.after_, static_cast<int>(starts.size()));
    }
}

// Arrivals looked at the moments they come, on a virtual clock: each is pending from its moment
// until a cycle begins, and the earliest pending one is settled the settling time after its look.
class LookedArrivals final : public Arrivals {
public:
    LookedArrivals(VirtualClock& clock, std::vector<milliseconds> moments)
        : clock_(clock), moments_(std::move(moments)) {}

    void before_cycle() override {
        // The cycle's walk takes all that has come.
        while (next_ < moments_.size() && moments_[next_] <= clock_.elapsed()) {
            ++next_;
        }
        ++before_;
    }
    void after_cycle() override { ++after_; }
    bool wait(milliseconds pause, const std::stop_token& stop) override {
        const milliseconds now = clock_.elapsed();
        const auto coming = std::find_if(moments_.begin() + static_cast<std::ptrdiff_t>(next_),
                                         moments_.end(), [now](milliseconds m) { return m > now; });
        if (coming != moments_.end() && *coming - now < pause) {
            clock_.pass(*coming - now);
        } else {
            clock_.pass(pause);
        }
        return stop.stop_requested();
    }
    bool keep_moments() const override { return true; }
    std::optional<ScanClock::time_point> first_settled() const override {
        if (next_ == moments_.size() || moments_[next_] > clock_.elapsed()) {
            return std::nullopt;
        }
        return ScanClock::time_point{} + moments_[next_] + settling_time;
    }
    int before_ = 0;
    int after_ = 0;

private:
    VirtualClock& clock_;
    std::vector<milliseconds> moments_;
    std::size_t next_ = 0; // the first arrival no cycle has taken
};

TEST(ScanArrivals, ACycleStartsOnceTheEarliestArrivalsLookIsSettledAndPeriodicCyclesKeep4s) {
    struct Case {
        const char* name;
        const char* delay;
        std::vector<milliseconds> arrivals;
        milliseconds stop_at;
        std::vector<milliseconds> starts;
    };
    const Case cases[] = {
        {"an arrival: its look plus the settling time", "60", {10s}, 100s, {0s, 12s}},
        {"within 4 s of the cycle before", "60", {10s, 13s}, 100s, {0s, 12s, 15s}},
        {"an arrival during a cycle", "60", {10s, 12500ms}, 100s, {0s, 12s, 14500ms}},
        {"an arrival during the shortest cycle", "60", {500ms}, 100s, {0s, 2500ms}},
        {"arrivals while the earliest settles join its cycle", "60", {10s, 11s}, 100s, {0s, 12s}},
        {"nothing arrives: a cycle every 4 s", "0", {}, 10s, {0s, 4s, 8s}},
        {"after an arrival's cycle the periodic one keeps 4 s",
         "0",
         {1500ms},
         9s,
         {0s, 3500ms, 7500ms}},
        {"nothing arrives: the delay", "1", {}, 150s, {0s, 61s, 122s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock(c.stop_at);
        LookedArrivals arrivals(clock, c.arrivals);
        std::vector<milliseconds> starts;
        const int code = run_scan_loop(
            clock, delay_from_settings(c.delay), [] {},
            [&] {
                starts.push_back(clock.elapsed());
                clock.pass(1s);
                return job_end::normal;
            },
            clock.stop_token(), &arrivals);
        EXPECT_EQ(code, job_end::normal);
        EXPECT_EQ(in_ms(starts), in_ms(c.starts));
        EXPECT_EQ(arrivals.before_, static_cast<int>(starts.size()));
        EXPECT_EQ(arrivals.after_, static_cast<int>(starts.size()));
    }
}

// A stop requested while an arrival settles ends the wait at once: no cycle follows.
TEST(ScanArrivals, AStopEndsTheWaitForAnArrivalToSettle) {
    VirtualClock clock(11s); // the stop comes a second into the arrival's settling
    LookedArrivals arrivals(clock, {10s});
    std::vector<milliseconds> starts;
    const int code = run_scan_loop(
        clock, 60, [] {},
        [&] {
            starts.push_back(clock.elapsed());
            clock.pass(1s);
            return job_end::normal;
        },
        clock.stop_token(), &arrivals);
    EXPECT_EQ(code, job_end::normal);
    EXPECT_EQ(in_ms(starts), in_ms({0s}));
    EXPECT_EQ(clock.elapsed(), 11s);
}

// What a rewrite of a file changes: the file (a write replaces it) and its time.
std::tuple<ino_t, std::time_t, long> file_state(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::lstat(file.c_str(), &st), 0) << file;
    return {st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

TEST(ScanLoop, RecordsItsProcessInTheSettingsFileOnlyWhenTheRecordIsNotItsOwn) {
    const std::string own = std::to_string(::getpid());
    struct Case {
        const char* name;
        std::optional<std::string> recorded; // [PROCESS] ID before the scan; none: no section
        bool written;
    };
    const Case cases[] = {
        {"emptied at the start", "", true},
        {"of an earlier converter", own == "4242" ? "4243" : "4242", true},
        {"no record", std::nullopt, true},
        {"this process's own", own, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path ini = dir / "Pixavo_imgmill.ini";
        const fs::path job_log = dir / "pixavo_imgmill.log";
        write_file(ini, "[FOLDERS]\nsource=/photos\n[PARAMS]\nscan=1\nscan_delay=0\n" +
                            (c.recorded ? "[PROCESS]\nID=" + *c.recorded + "\n" : ""));
        const auto before = file_state(ini);

        ProcessRecord record(ini, job_log);
        VirtualClock clock(30s);
        std::vector<std::tuple<ino_t, std::time_t, long>> after_cycles;
        const int code = run_scan_loop(
            clock, 0, [&] { record.update(); },
            [&] {
                clock.pass(1s);
                after_cycles.push_back(file_state(ini));
                return job_end::normal;
            },
            clock.stop_token());

        EXPECT_EQ(code, job_end::normal);
        ASSERT_EQ(after_cycles.size(), 8u) << "cycles at 0, 4, ... 28 s";
        if (c.written) {
            EXPECT_NE(after_cycles.front(), before) << "recorded at the first cycle";
        } else {
            EXPECT_EQ(after_cycles.front(), before) << "already recorded";
        }
        for (std::size_t i = 1; i < after_cycles.size(); ++i) {
            EXPECT_EQ(after_cycles[i], after_cycles.front())
                << "the file is not written again at cycle " << i + 1;
        }
        EXPECT_EQ(read_text(ini, "PROCESS", "ID"), own);
        EXPECT_EQ(read_text(ini, "FOLDERS", "source"), "/photos");
        EXPECT_FALSE(fs::exists(job_log)) << "nothing went wrong to be logged";
    }
}

TEST(SteadyScanClock, AStopRequestEndsTheWait) {
    SteadyScanClock clock;
    EXPECT_FALSE(clock.wait(0ms, {})) << "nothing to wait for";

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_TRUE(clock.wait(std::chrono::minutes(INT_MAX), stopped.get_token()))
        << "requested before the wait";

    std::stop_source stop;
    std::jthread requester([&] { stop.request_stop(); });
    EXPECT_TRUE(clock.wait(24h * 365, stop.get_token())) << "requested during the wait or before";
}

} // namespace
} // namespace pixavo

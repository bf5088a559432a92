// The workers' pause point: one permit from a FIFO before each conversion, nothing held without
// one, and a stop that ends the wait.
#include "workers/conversion_gate.h"

#include "child_process.h"
#include "process_table.h"
#include "temp_dir.h"
#include "unique_fd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <stop_token>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace pixavo {
namespace {

using testing::eventually;
using testing::TempDir;

TEST(ConversionGate, HoldsNothingWhereNoOneHoldsItsFifo) {
    TempDir dir;
    const std::string fifo = (dir.path() / "gate").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::stop_source stopped;
    stopped.request_stop();
    struct Case {
        const char* what;
        const char* path;
        std::stop_token stop;
    };
    const Case cases[] = {
        {"no gate", nullptr, stopped.get_token()},
        {"an empty name", "", stopped.get_token()},
        {"a FIFO that no one writes to", fifo.c_str(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConversionGate gate = ConversionGate::at(c.path);
        EXPECT_TRUE(gate.usable());
        EXPECT_TRUE(gate.pass(c.stop));
        EXPECT_TRUE(gate.pass(c.stop));
    }
    EXPECT_FALSE(ConversionGate::at((dir.path() / "missing").c_str()).usable());
}

TEST(ConversionGate, EachPermitLetsOneConversionBeginAndAStopEndsTheWait) {
    TempDir dir;
    const std::string fifo = (dir.path() / "gate").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const UniqueFd permits(::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(permits);
    ConversionGate gate = ConversionGate::at(fifo.c_str());
    ASSERT_TRUE(gate.usable());
    std::stop_source stop;
    ASSERT_EQ(::write(permits.get(), "++", 2), 2);
    EXPECT_TRUE(gate.pass(stop.get_token()));
    EXPECT_TRUE(gate.pass(stop.get_token()));

    // Without a permit the gate waits: until one comes, and then until the stop.
    std::atomic<pid_t> waiter{0};
    std::atomic<int> passed{0};
    bool first = false;
    bool second = true;
    std::thread waiting([&] {
        waiter = ::gettid();
        first = gate.pass(stop.get_token());
        ++passed;
        second = gate.pass(stop.get_token());
    });
    const auto waits = [&] { return waiter != 0 && testing::polling(waiter, 2); };
    // Checked without leaving early: the stop at the end lets the thread go whatever happened.
    EXPECT_TRUE(eventually(waits));
    EXPECT_EQ(passed, 0);
    EXPECT_EQ(::write(permits.get(), "+", 1), 1);
    EXPECT_TRUE(eventually([&] { return passed == 1; }));
    EXPECT_TRUE(eventually(waits));
    stop.request_stop();
    waiting.join();
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
}

} // namespace
} // namespace pixavo

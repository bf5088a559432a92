// The stop's wake-up descriptor: a poll that waits for other descriptors too ends when the stop
// is requested, from another thread or before the wait began.
#include "stop/stop_request.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <stop_token>
#include <thread>

namespace pixavo {
namespace {

bool readable(int fd, int timeout_ms) {
    pollfd waiting{fd, POLLIN, 0};
    return ::poll(&waiting, 1, timeout_ms) == 1 && (waiting.revents & POLLIN) != 0;
}

TEST(StopWake, BecomesReadableWhenTheStopIsRequestedAndStaysSo) {
    std::stop_source stop;
    const StopWake wake(stop.get_token());
    ASSERT_GE(wake.fd(), 0);
    EXPECT_FALSE(readable(wake.fd(), 0));

    std::thread requester([&stop] { stop.request_stop(); });
    EXPECT_TRUE(readable(wake.fd(), -1)); // a wait without end ends
    requester.join();
    EXPECT_TRUE(readable(wake.fd(), 0)) << "a later wait sees it too";

    const StopWake late(stop.get_token());
    EXPECT_TRUE(readable(late.fd(), 0)) << "made after the request";
}

TEST(StopWake, ATokenWithoutAStopNeverWakes) {
    const StopWake wake{std::stop_token()};
    ASSERT_GE(wake.fd(), 0);
    EXPECT_FALSE(readable(wake.fd(), 0));
}

} // namespace
} // namespace pixavo

// The desktop's notifications of a scanning converter: each cycle's notice goes to the
// freedesktop notification service (org.freedesktop.Notifications on the session bus), and the
// action the user picks on one of them opens its folder or log with the desktop's opener
// (xdg-open). A thread of its own owns the bus connection, sends the notices and listens for the
// service's ActionInvoked while the scan goes on; nothing the bus does (or fails to do) ever holds
// up a cycle.
#pragma once

#include "cycle_notice.h"

#include <memory>
#include <string>

namespace pixavo {

// How long the service may take to answer a call (the connection's hello, a notification, the
// match of its signals) before the call is given up.
inline constexpr int notice_call_timeout_ms = 2000;

class DesktopNotices {
public:
    // Connects to the session bus at `bus_address` (DBUS_SESSION_BUS_ADDRESS): with none or an
    // empty one nothing is tried, and tell() drops every notice.
    explicit DesktopNotices(const char* bus_address);
    // Ends the thread at once; notices not yet sent are dropped.
    ~DesktopNotices();
    DesktopNotices(const DesktopNotices&) = delete;
    DesktopNotices& operator=(const DesktopNotices&) = delete;

    // Hands `notice` to the thread and returns at once.
    void tell(CycleNotice notice);

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

} // namespace pixavo

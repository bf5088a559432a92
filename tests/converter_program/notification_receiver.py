#!/usr/bin/python3
"""A notification service of the test's own, run on a private session bus (dbus-run-session).

Owns org.freedesktop.Notifications. Each Notify call is written to <record>/notify-<id>.json
(application, summary, body, actions), whole before its name appears. Each line written to the
FIFO <record>/control is a command: "invoke <id> <action>" emits ActionInvoked(id, action),
"quit" ends the service (and with it the bus). Once it owns the name it writes the bus address to
<record>/address, also whole before the name appears.
"""
import json
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


def write_whole(path, text):
    with open(path + ".tmp", "w", encoding="utf-8") as out:
        out.write(text)
    os.rename(path + ".tmp", path)


class Receiver(dbus.service.Object):
    def __init__(self, bus, record):
        super().__init__(bus, PATH)
        self.record = record
        self.last_id = 0

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.last_id += 1
        write_whole(os.path.join(self.record, "notify-%d.json" % self.last_id),
                    json.dumps({"app": str(app), "summary": str(summary), "body": str(body),
                                "actions": [str(a) for a in actions]}))
        return self.last_id

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"]

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, notification, action):
        pass


def main():
    record = sys.argv[1]
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    owned = dbus.service.BusName(NAME, bus)  # kept while the service runs
    receiver = Receiver(bus, record)
    loop = GLib.MainLoop()
    control_path = os.path.join(record, "control")
    os.mkfifo(control_path)
    # Read and write: the FIFO never reads as ended while the test opens and closes it.
    control = os.open(control_path, os.O_RDWR | os.O_NONBLOCK)
    pending = [b""]

    def on_control(fd, condition):
        pending[0] += os.read(fd, 4096)
        while b"\n" in pending[0]:
            line, pending[0] = pending[0].split(b"\n", 1)
            words = line.decode().split()
            if words == ["quit"]:
                loop.quit()
            elif len(words) == 3 and words[0] == "invoke":
                receiver.ActionInvoked(dbus.UInt32(int(words[1])), words[2])
        return True

    GLib.io_add_watch(control, GLib.IO_IN, on_control)
    write_whole(os.path.join(record, "address"), os.environ["DBUS_SESSION_BUS_ADDRESS"])
    loop.run()
    del owned


if __name__ == "__main__":
    main()

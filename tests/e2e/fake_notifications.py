"""A stand-in for the desktop's notification service on a private session bus.

Run as `python3 fake_notifications.py LOG`: owns org.freedesktop.Notifications, appends one JSON
line per notification it is asked to show to LOG, and on the test's call `Click(id)` does what a
desktop does when the user clicks that notification: it emits ActionInvoked(id, "default")."""

import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
TEST = "org.veltarin.test.Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, PATH)
        self.log = log
        self.next_id = 1

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, icon, summary, body, actions, hints, timeout):
        nid = replaces_id or self.next_id
        self.next_id += 1
        with open(self.log, "a") as f:
            f.write(json.dumps({"id": int(nid), "app": str(app_name), "icon": str(icon), "summary": str(summary),
                                "body": str(body), "actions": [str(a) for a in actions],
                                "hints": {str(k): str(v) for k, v in hints.items() if isinstance(v, dbus.String)}})
                    + "\n")
        return nid

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"]

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("fake-notifications", "veltarin-tests", "1", "1.2")

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        self.NotificationClosed(nid, 3)

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, nid, action):
        pass

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass

    @dbus.service.method(TEST, in_signature="u", out_signature="")
    def Click(self, nid):
        self.ActionInvoked(nid, "default")


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    server = Server(bus, sys.argv[1])
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del server, name


if __name__ == "__main__":
    main()

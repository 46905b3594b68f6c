#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""A StatusNotifierWatcher with one host, as a desktop's tray keeps on the session bus.

Owns org.kde.StatusNotifierWatcher, answers RegisterStatusNotifierItem and
RegisterStatusNotifierHost, forgets an item when its bus name goes away and registers a host of
its own, so that applications see a tray that takes StatusNotifierItems. Prints "ready" once the
name is owned. Entries of RegisteredStatusNotifierItems read "<bus name><object path>".
"""
import os
import sys

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
ITEM_PATH = "/StatusNotifierItem"

INTERFACE = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""

items = []
hosts = []


def emit(connection, signal, parameters=None):
    connection.emit_signal(None, PATH, WATCHER, signal, parameters)


def item_entry(service, sender):
    # Qt and others pass a bus name; some pass only an object path on their own connection.
    if service.startswith("/"):
        return sender + service
    if "/" in service:
        return service
    return service + ITEM_PATH


def on_call(connection, sender, path, interface, method, parameters, invocation):
    (service,) = parameters.unpack()
    if method == "RegisterStatusNotifierItem":
        entry = item_entry(service, sender)
        if entry not in items:
            items.append(entry)
            emit(connection, "StatusNotifierItemRegistered", GLib.Variant("(s)", (entry,)))
    elif method == "RegisterStatusNotifierHost":
        if service not in hosts:
            hosts.append(service)
            emit(connection, "StatusNotifierHostRegistered")
    invocation.return_value(None)


def on_get(connection, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", bool(hosts))
    if name == "ProtocolVersion":
        return GLib.Variant("i", 0)
    return None


def on_owner_changed(connection, sender, path, interface, signal, parameters):
    name, _old, new = parameters.unpack()
    if new:
        return
    for entry in [e for e in items if e.split("/", 1)[0] == name]:
        items.remove(entry)
        emit(connection, "StatusNotifierItemUnregistered", GLib.Variant("(s)", (entry,)))


def main():
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object(PATH, node.interfaces[0], on_call, on_get, None)
    connection.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus",
                                "NameOwnerChanged", "/org/freedesktop/DBus", None,
                                Gio.DBusSignalFlags.NONE, on_owner_changed)
    host = "org.kde.StatusNotifierHost-%d" % os.getpid()
    hosts.append(host)
    loop = GLib.MainLoop()

    def acquired(_connection, name):
        if name == WATCHER:
            print("ready", flush=True)

    def lost(_connection, name):
        print("sni_watcher: lost %s" % name, file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(connection, host, Gio.BusNameOwnerFlags.NONE, None, None)
    Gio.bus_own_name_on_connection(connection, WATCHER, Gio.BusNameOwnerFlags.NONE, acquired,
                                   lost)
    loop.run()


if __name__ == "__main__":
    main()

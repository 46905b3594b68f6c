#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The XDG desktop portal's settings, as far as the colour scheme goes, for tests.

Owns org.freedesktop.portal.Desktop on the session bus and answers Settings.Read for
org.freedesktop.appearance color-scheme (as older portals do: the value one variant further
down). The test changes the scheme through org.quorvel.test.PortalControl.SetColorScheme(u),
which emits SettingChanged as the portal does when the desktop's scheme changes. Prints "ready".
"""
import sys

from gi.repository import Gio, GLib

PATH = "/org/freedesktop/portal/desktop"
INTERFACE = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg name="namespace" type="s" direction="in"/>
      <arg name="key" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg name="namespace" type="s"/><arg name="key" type="s"/><arg name="value" type="v"/>
    </signal>
  </interface>
  <interface name="org.quorvel.test.PortalControl">
    <method name="SetColorScheme"><arg name="scheme" type="u" direction="in"/></method>
  </interface>
</node>
"""

scheme = int(sys.argv[1]) if len(sys.argv) > 1 else 0


def on_call(connection, sender, path, interface, method, parameters, invocation):
    global scheme
    if method == "Read":
        namespace, key = parameters.unpack()
        if (namespace, key) != ("org.freedesktop.appearance", "color-scheme"):
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound",
                                         "Requested setting not found")
            return
        inner = GLib.Variant("v", GLib.Variant("u", scheme))
        invocation.return_value(GLib.Variant("(v)", (inner,)))
    elif method == "SetColorScheme":
        (scheme,) = parameters.unpack()
        connection.emit_signal(None, PATH, "org.freedesktop.portal.Settings", "SettingChanged",
                               GLib.Variant("(ssv)", ("org.freedesktop.appearance",
                                                      "color-scheme", GLib.Variant("u", scheme))))
        invocation.return_value(None)


def main():
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    for interface in node.interfaces:
        connection.register_object(PATH, interface, on_call, None, None)
    loop = GLib.MainLoop()
    Gio.bus_own_name_on_connection(connection, "org.freedesktop.portal.Desktop",
                                   Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: print("ready", flush=True),
                                   lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()

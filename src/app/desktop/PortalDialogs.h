// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QProcessEnvironment>
#include <QStringList>

namespace quorvel::app {

// The platform theme that routes file dialogs through the XDG desktop portal (Debian's
// qt6-xdgdesktopportal-platformtheme), so that the desktop's own dialogs open.
inline constexpr char kPortalTheme[] = "xdgdesktopportal";

// Whether to pick that theme: the user chose none (no QT_QPA_PLATFORMTHEME, no -platformtheme
// option), and the portal answers on the session bus within `timeoutMs`. Without it Qt's own
// dialog opens, drawn in the application's look.
bool shouldUsePortalDialogs(const QStringList &arguments, const QProcessEnvironment &environment,
                            int timeoutMs = 1000);

// Whether the environment names a session bus: DBUS_SESSION_BUS_ADDRESS, or a bus socket in
// XDG_RUNTIME_DIR.
bool hasSessionBus(const QProcessEnvironment &environment);

// Without a session bus, libdbus falls back to X11 autolaunch: the first user of the bus (Qt's
// accessibility bridge, as soon as an item has an accessible name) would then wait for
// dbus-launch to start a bus of its own, which outlives the application and serves nobody else.
// Turns that fallback off for this process; with a bus named, changes nothing.
void preventBusAutolaunch(const QProcessEnvironment &environment);

// Picks the theme for the application about to be made when shouldUsePortalDialogs() says so.
// Runs before the QGuiApplication exists, which reads the choice at its construction.
void usePortalDialogsWhereAnswering(int argc, char **argv);

} // namespace quorvel::app

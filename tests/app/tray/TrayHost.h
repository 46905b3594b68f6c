// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QRect>

namespace quorvel::testing {

// The tray host the test runs with (with-tray-host.sh), seen from outside the application.
namespace trayhost {

// Waits until the platform reports a system tray; false (with the reason in the skip
// message the caller gives) when the test runs without one.
bool waitForTray(int timeoutMs = 5000);

// How many icons the tray host has embedded, read off the X server rather than from the
// application, so that an item the application lost track of still counts. -1 when it cannot
// be read.
int embeddedIconCount();

} // namespace trayhost

} // namespace quorvel::testing

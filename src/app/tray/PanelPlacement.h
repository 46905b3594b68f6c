// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace quorvel::tray {

// Where the panel's top-left corner goes so that it hangs off the tray icon: centred under the
// icon, or above it when the icon sits in the lower half of the screen (a bottom panel), and
// always inside `available`, the screen's area outside the desktop's own panels.
//
// `icon` may be empty when the tray host does not report where the icon is (and the pointer is
// unknown too); the panel then goes to the corner of `available` nearest the desktop's panel,
// read off where `screen`, the whole screen, is cut to `available`: the top or bottom edge the
// panel takes, the left edge for a panel down the left side alone, else the right, where most hosts
// keep their icons. Without a cut (or without `screen`) that is the top-right corner.
QPoint panelPosition(const QRect &icon, const QSize &panel, const QRect &available,
                     const QRect &screen = QRect());

} // namespace quorvel::tray

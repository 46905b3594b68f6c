#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace quorvel::tray {

// Where the panel's top-left corner goes so that it hangs off the tray icon: centred under the
// icon, or above it when the icon sits in the lower half of the screen (a bottom panel), and
// always inside `available`, the screen's area outside the desktop's own panels.
//
// `icon` may be empty when the tray host does not report where the icon is; the panel then
// goes to the top-right corner of `available`, where most hosts keep their icons.
QPoint panelPosition(const QRect &icon, const QSize &panel, const QRect &available);

} // namespace quorvel::tray

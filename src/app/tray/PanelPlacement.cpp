// SPDX-License-Identifier: Apache-2.0
#include "PanelPlacement.h"

#include <algorithm>

namespace quorvel::tray {

QPoint panelPosition(const QRect &icon, const QSize &panel, const QRect &available,
                     const QRect &screen) {
    const int minX = available.left();
    const int minY = available.top();
    // A panel larger than the screen keeps its top-left corner visible.
    const int maxX = std::max(minX, available.left() + available.width() - panel.width());
    const int maxY = std::max(minY, available.top() + available.height() - panel.height());
    if (icon.isEmpty()) {
        const bool known = !screen.isEmpty();
        const bool bottom =
            known && available.top() == screen.top() && available.bottom() < screen.bottom();
        const bool acrossTopOrBottom =
            available.top() > screen.top() || available.bottom() < screen.bottom();
        // A dock down the left side beside a top bar (as on Ubuntu) holds no tray.
        const bool left = known && !acrossTopOrBottom && available.left() > screen.left() &&
                          available.right() == screen.right();
        return {left ? minX : maxX, bottom ? maxY : minY};
    }

    const int x = icon.x() + (icon.width() - panel.width()) / 2;
    const bool below = icon.center().y() < available.center().y();
    const int y = below ? icon.bottom() + 1 : icon.top() - panel.height();
    return {std::clamp(x, minX, maxX), std::clamp(y, minY, maxY)};
}

} // namespace quorvel::tray

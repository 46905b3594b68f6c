#include "PanelPlacement.h"

#include <algorithm>

namespace quorvel::tray {

QPoint panelPosition(const QRect &icon, const QSize &panel, const QRect &available) {
    const int minX = available.left();
    const int minY = available.top();
    // A panel larger than the screen keeps its top-left corner visible.
    const int maxX = std::max(minX, available.left() + available.width() - panel.width());
    const int maxY = std::max(minY, available.top() + available.height() - panel.height());
    if (icon.isEmpty())
        return {maxX, minY};

    const int x = icon.x() + (icon.width() - panel.width()) / 2;
    const bool below = icon.center().y() < available.center().y();
    const int y = below ? icon.bottom() + 1 : icon.top() - panel.height();
    return {std::clamp(x, minX, maxX), std::clamp(y, minY, maxY)};
}

} // namespace quorvel::tray

// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QSystemTrayIcon;
class QWidget;

namespace quorvel::tray {

// A drag that rests on the tray item: reported once it has stayed there for `kHoverMs`, so that
// the panel can open for the drop as a folder springs open under a drag.
//
// Only an XEmbed tray (X11) lets the application see this: there the icon is a window of the
// application's own, and a drag over it sends it the drag protocol's messages, so nothing runs
// until a drag actually comes. A StatusNotifierItem host draws the icon itself and tells the
// application of no drag over it, and neither does a Wayland desktop's panel; there watch()
// finds no window and the panel opens only by a click.
class TrayDragHover : public QObject {
    Q_OBJECT

public:
    static constexpr int kHoverMs = 500;

    explicit TrayDragHover(QObject *parent = nullptr);

    // Follows drags over `icon`'s window, once it is shown in an XEmbed tray; true when there is
    // such a window. Cheap to call again: the tray may have made the window anew.
    bool watch(QSystemTrayIcon *icon);
    bool isWatching() const { return !m_window.isNull(); }

signals:
    void dragRested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    QTimer m_rest;
};

} // namespace quorvel::tray

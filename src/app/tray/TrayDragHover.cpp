// SPDX-License-Identifier: Apache-2.0
#include "TrayDragHover.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QSystemTrayIcon>
#include <QWidget>

namespace quorvel::tray {

namespace {

// QtWidgets shows a tray icon in an XEmbed tray as a top-level widget of this class; on
// StatusNotifierItem hosts and on Wayland there is none.
constexpr const char *kTrayWindowClass = "QSystemTrayIconSys";

QRect globalGeometry(const QWidget *widget) {
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

QWidget *trayWindowOf(const QSystemTrayIcon *icon) {
    QList<QWidget *> candidates;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits(kTrayWindowClass))
            candidates.append(widget);
    }
    // Several icons in one process are told apart by where they are.
    const QRect where = icon->geometry();
    for (QWidget *widget : std::as_const(candidates)) {
        if (!where.isEmpty() && globalGeometry(widget) == where)
            return widget;
    }
    return candidates.size() == 1 ? candidates.first() : nullptr;
}

} // namespace

TrayDragHover::TrayDragHover(QObject *parent)
    : QObject(parent) {
    m_rest.setSingleShot(true);
    m_rest.setInterval(kHoverMs);
    connect(&m_rest, &QTimer::timeout, this, &TrayDragHover::dragRested);
}

bool TrayDragHover::watch(QSystemTrayIcon *icon) {
    QWidget *window = icon ? trayWindowOf(icon) : nullptr;
    if (window == m_window)
        return window != nullptr;
    if (m_window)
        m_window->removeEventFilter(this);
    m_rest.stop();
    m_window = window;
    if (!window)
        return false;
    // Without it the widget hears nothing of drags; it still takes no drop (see below).
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    return true;
}

bool TrayDragHover::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
        m_rest.start();
        // Taken, so that the drag's leaving is told to this widget too; but as no drop (see the
        // moves).
        static_cast<QDragEnterEvent *>(event)->setDropAction(Qt::IgnoreAction);
        event->accept();
        return true;
    case QEvent::DragMove:
        // The icon itself is no drop target, as the drag source shows: the drop area is on the
        // panel that opens.
        event->ignore();
        return true;
    case QEvent::DragLeave:
    case QEvent::Drop:
        m_rest.stop();
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace quorvel::tray

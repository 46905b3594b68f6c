// SPDX-License-Identifier: Apache-2.0
#include "StatusBarManager.h"

#include "PanelPlacement.h"
#include "PointerButtons.h"
#include "SymbolImage.h"

#include "session/AuthManager.h"
#include "transfers/UploadManager.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>
#include <QSystemTrayIcon>

#include <optional>

using namespace Qt::StringLiterals;

Q_DECLARE_LOGGING_CATEGORY(lcTray)

namespace quorvel::tray {

namespace {

// Longer than a click takes from the press that moves the focus to the tray's report of it.
constexpr qint64 kRefocusClickMs = 400;
// How often to look again whether the press that took the focus away has ended.
constexpr int kPressPollMs = 100;
// Where the pointer's buttons cannot be read: how long a drag has to reach the panel.
constexpr int kDragGraceMs = 700;

QScreen *screenAround(const QPoint &point) {
    QScreen *screen = QGuiApplication::screenAt(point);
    return screen ? screen : QGuiApplication::primaryScreen();
}

// Where the click that opened the panel was, when the platform can say: a Wayland client sees
// the pointer only over its own surfaces, never over the desktop's panel.
std::optional<QPoint> pointer() {
    if (QGuiApplication::platformName().startsWith(u"wayland"_s))
        return std::nullopt;
    const QPoint at = QCursor::pos();
    return at.isNull() ? std::nullopt : std::optional(at);
}

} // namespace

StatusBarManager::StatusBarManager(AuthManager *auth, UploadManager *uploads, QQmlEngine *engine,
                                   QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_state(new MenuBarState(auth, uploads, this)) {
    m_closeCheck.setSingleShot(true);
    connect(&m_closeCheck, &QTimer::timeout, this, &StatusBarManager::considerClosing);
    connect(&m_dragHover, &TrayDragHover::dragRested, this, [this] {
        if (!isPopoverShown())
            showPopover();
    });
    setupMenu();
    setupStatusItem();
    setupPopover();
}

StatusBarManager::~StatusBarManager() = default;

QIcon StatusBarManager::trayIcon() const {
    // The installed one, by name, so that hosts of symbolic icons draw it in their panel's text
    // colour; else the copy that comes with the application.
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(kTrayIconName),
                                  QIcon(u":/Quorvel/Tray/icons/io.quorvel.Quorvel-symbolic.svg"_s));
    if (!icon.pixmap(22).isNull())
        return icon;
    // Without Qt's SVG icon engine: the cloud symbol, light as on most panels.
    icon = symbolIcon(*m_engine, u"cloud.fill"_s, QColor(0xbe, 0xbe, 0xbe));
    if (icon.isNull())
        qCWarning(lcTray) << "The tray icon has no symbol to draw";
    return icon;
}

void StatusBarManager::setupMenu() {
    m_menu = std::make_unique<QMenu>();
    connect(m_menu->addAction(tr("Open Quorvel")), &QAction::triggered, m_state,
            &MenuBarState::openApplication);
    m_storageLine = m_menu->addAction(m_state->storageLine());
    m_storageLine->setEnabled(false);
    connect(m_state, &MenuBarState::storageChanged, m_storageLine,
            [this] { m_storageLine->setText(m_state->storageLine()); });
    m_menu->addSeparator();
    // As the panel's "Quit": queued, so that the menu has closed before the run ends.
    connect(m_menu->addAction(tr("Quit")), &QAction::triggered, qApp, &QCoreApplication::quit,
            Qt::QueuedConnection);
}

void StatusBarManager::setupStatusItem() {
    m_statusItem = std::make_unique<QSystemTrayIcon>();
    m_statusItem->setIcon(trayIcon());
    m_statusItem->setToolTip(u"Quorvel"_s);
    m_statusItem->setContextMenu(m_menu.get());
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    togglePopover();
            });
    m_statusItem->show();
    m_dragHover.watch(m_statusItem.get());
}

void StatusBarManager::setupPopover() {
    m_popover = std::make_unique<QQuickView>(m_engine.data(), nullptr);
    m_popover->setTitle(u"Quorvel"_s);
    m_popover->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_popover->setColor(QColor(0x2b, 0x2b, 0x30));
    m_popover->setResizeMode(QQuickView::SizeRootObjectToView);
    m_popover->setMinimumSize(kPanelSize);
    m_popover->setMaximumSize(kPanelSize);
    m_popover->resize(kPanelSize);
    m_popover->setInitialProperties({{u"state"_s, QVariant::fromValue(m_state)}});
    m_popover->setSource(QUrl(u"qrc:/Quorvel/Tray/MenuBarView.qml"_s));
    if (m_popover->status() == QQuickView::Error) {
        for (const QQmlError &error : m_popover->errors())
            qCWarning(lcTray).noquote() << error.toString();
    }
    m_popover->installEventFilter(this);
    connect(m_popover.get(), &QWindow::activeChanged, this,
            &StatusBarManager::popoverActiveChanged);
}

bool StatusBarManager::isPopoverShown() const {
    return m_popover && m_popover->isVisible();
}

void StatusBarManager::togglePopover() {
    if (!m_statusItem || !m_popover)
        return;
    // The tray may have embedded the icon anew since (a restarted tray host).
    m_dragHover.watch(m_statusItem.get());
    if (isPopoverShown()) {
        closePopover();
        return;
    }
    if (m_closedOnFocusLoss.isValid() && m_closedOnFocusLoss.elapsed() < kRefocusClickMs) {
        m_closedOnFocusLoss.invalidate();
        return;
    }
    showPopover();
}

void StatusBarManager::showPopover() {
    QRect icon = m_statusItem->geometry();
    // StatusNotifierItem hosts do not say where the icon is; the click was under the pointer.
    const std::optional<QPoint> at = pointer();
    if (icon.isEmpty() && at)
        icon = QRect(*at, QSize(1, 1));
    QScreen *screen = screenAround(icon.isEmpty() ? QPoint() : icon.center());
    const QRect available =
        screen ? screen->availableGeometry() : QRect(QPoint(0, 0), QSize(1280, 800));
    m_popover->setPosition(
        panelPosition(icon, kPanelSize, available, screen ? screen->geometry() : QRect()));
    m_popover->show();
    m_popover->raise();
    m_popover->requestActivate();
}

bool StatusBarManager::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_popover.get()) {
        switch (event->type()) {
        case QEvent::DragEnter:
            m_dragOver = true;
            m_closeCheck.stop();
            break;
        case QEvent::DragLeave:
            m_dragOver = false;
            considerClosing();
            break;
        case QEvent::Drop:
            m_dragOver = false;
            // The drop was an interaction with the panel: it stays, with the focus, so that the
            // next click elsewhere closes it as usual.
            m_closeCheck.stop();
            m_popover->requestActivate();
            break;
        default:
            break;
        }
    }
    // Escape dismisses the panel, as it does any transient popup.
    if (watched == m_popover.get() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        closePopover();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void StatusBarManager::closePopover() {
    m_closedOnFocusLoss.invalidate();
    m_closeCheck.stop();
    m_dragOver = false;
    m_popover->hide();
}

void StatusBarManager::popoverActiveChanged() {
    if (m_popover->isActive()) {
        m_closeCheck.stop();
        m_waitedForDrag = false;
        return;
    }
    m_waitedForDrag = false;
    considerClosing();
}

void StatusBarManager::considerClosing() {
    if (!m_popover->isVisible() || m_popover->isActive() || m_dragOver)
        return;
    // A press in another window took the focus. While it is held it may be dragging files
    // here; the panel goes only once it ends without having brought a drag over the panel.
    const std::optional<bool> held = pointerButtonHeld();
    if (held.value_or(false)) {
        m_closeCheck.start(kPressPollMs);
        return;
    }
    if (!held && !m_waitedForDrag) {
        m_waitedForDrag = true;
        m_closeCheck.start(kDragGraceMs);
        return;
    }
    m_popover->hide();
    m_closedOnFocusLoss.start();
}

} // namespace quorvel::tray

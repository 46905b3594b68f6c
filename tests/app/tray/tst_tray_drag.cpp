// SPDX-License-Identifier: Apache-2.0
// Files dragged from another application's window onto the open tray panel: a real drag under
// X11, the pointer driven through the XTEST extension, so that the press in the other window
// takes the focus from the panel as a desktop's click does. The panel must stay open through
// the drag and upload what is dropped on its drop area; a drag that rests on the tray icon
// opens the panel for it, one that only passes over the icon does not.
#include "AppHarness.h"
#include "StatusBarManager.h"
#include "TrayHost.h"

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QQuickView>
#include <QRasterWindow>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdio>

#include "JsonText.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace quorvel::tray;
using namespace Qt::StringLiterals;

namespace {

const QString kToken = u"tok-drag"_s;

// The other application: a window that drags the files named on its command line, as a file
// manager does, and activates itself on a press as a window manager would make it.
class DragSource : public QRasterWindow {
public:
    explicit DragSource(QList<QUrl> urls)
        : m_urls(std::move(urls)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(QRect(QPoint(), size()), Qt::darkCyan);
    }
    void mousePressEvent(QMouseEvent *event) override {
        m_pressedAt = event->position().toPoint();
        m_pressed = true;
        requestActivate();
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_pressed = false; }
    void mouseMoveEvent(QMouseEvent *event) override {
        if (!m_pressed || (event->position().toPoint() - m_pressedAt).manhattanLength() <
                              QGuiApplication::styleHints()->startDragDistance())
            return;
        m_pressed = false;
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setUrls(m_urls);
        drag->setMimeData(mime);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        std::printf("dropped %d\n", int(done));
        std::fflush(stdout);
    }

private:
    QList<QUrl> m_urls;
    QPoint m_pressedAt;
    bool m_pressed = false;
};

int runDragSource(int argc, char **argv) {
    QGuiApplication application(argc, argv);
    QList<QUrl> urls;
    for (const QString &path : QCoreApplication::arguments().mid(2))
        urls.append(QUrl::fromLocalFile(path));
    DragSource window(urls);
    window.setFlags(Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(100, 500, 200, 150);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 3;
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}

// The X server's own pointer, as a user's hand moves it.
class Pointer {
public:
    Pointer() {
        auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        m_connection = x11 ? x11->connection() : nullptr;
        if (m_connection)
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    bool isReal() const { return m_connection != nullptr; }

    void moveTo(const QPoint &at) {
        fake(XCB_MOTION_NOTIFY, 0, at);
        m_at = at;
    }
    // In small steps, as drag sources and targets expect.
    void glideTo(const QPoint &to, int steps = 12) {
        const QPoint from = m_at;
        for (int step = 1; step <= steps; ++step) {
            moveTo(from + (to - from) * step / steps);
            // The X server and the drag follow a pointer that moves in real time.
            QTest::qWait(30);
        }
    }
    void press() { fake(XCB_BUTTON_PRESS, 1, m_at); }
    void release() { fake(XCB_BUTTON_RELEASE, 1, m_at); }

private:
    void fake(uint8_t type, uint8_t detail, const QPoint &at) {
        xcb_test_fake_input(m_connection, type, detail, XCB_CURRENT_TIME, m_root, int16_t(at.x()),
                            int16_t(at.y()), 0);
        xcb_flush(m_connection);
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    QPoint m_at;
};

Reply envelope(const char *json) {
    return Reply::envelope(J(json), AppHarness::kOffset);
}

} // namespace

class TrayDragTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QProcess> startSource(const QStringList &files) {
        auto source = std::make_unique<QProcess>();
        source->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        source->start(QCoreApplication::applicationFilePath(),
                      QStringList{u"--drag-source"_s} + files);
        if (!source->waitForReadyRead(10000) || source->readLine().trimmed() != "ready")
            return nullptr;
        return source;
    }

    static QPoint sourceCentre() { return {200, 575}; }

private slots:
    void initTestCase() {
        if (!trayhost::waitForTray())
            QSKIP("No system tray on this display: run through with-tray-host.sh (Xvfb, trayer)");
        if (!Pointer().isReal())
            QSKIP("Needs the X server's pointer (xcb platform)");
    }

    void filesDraggedFromAnotherWindowUploadThroughTheOpenPanel() {
        AppHarness app(kToken);
        app.server.setRoute("/api/viewAll.php", envelope("{'status':true,'data':{'files':[]}}"));
        app.server.setRoute("/api/upload.php", envelope("{'status':true,'data':'ok'}"));
        app.auth.setStorage({1, 99});
        const QString file = app.dir.filePath(u"dragged report.txt"_s);
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write("dragged") == 7);
        }
        StatusBarManager manager(&app.auth, &app.uploads, &app.engine);
        auto source = startSource({file});
        QVERIFY(source);

        manager.togglePopover();
        QQuickView *panel = manager.popover();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QTRY_VERIFY(panel->isActive());
        QQuickItem *dropZone = findVisibleItem(panel->rootObject(), u"dropZone"_s);
        QVERIFY(dropZone);
        const QPoint target =
            dropZone->mapToGlobal(QPointF(dropZone->width() / 2, dropZone->height() / 2)).toPoint();

        Pointer pointer;
        pointer.moveTo(sourceCentre());
        // The faked pointer reaches the source before it presses.
        QTest::qWait(100);
        pointer.press();
        // The press gave the other window the focus; the panel must not go with it.
        QTRY_VERIFY(!panel->isActive());
        pointer.glideTo(sourceCentre() + QPoint(30, 0));
        // A panel wrongly closed by the drag's start would be gone within this spell.
        QTest::qWait(300);
        QVERIFY2(panel->isVisible(), "the press that starts the drag closed the panel");
        pointer.glideTo(target);
        // A panel wrongly closed while the drag is over it would be gone within this spell.
        QTest::qWait(300);
        QVERIFY(panel->isVisible());
        pointer.release();

        QTRY_COMPARE_WITH_TIMEOUT(app.uploads.uploads().size(), qsizetype(1), 10000);
        QCOMPARE(app.uploads.uploads().first().filename, u"dragged report.txt"_s);
        QTRY_VERIFY(source->canReadLine());
        QCOMPARE(source->readLine().trimmed(), "dropped " + QByteArray::number(Qt::CopyAction));
        QVERIFY(panel->isVisible());
        source->kill();
        source->waitForFinished(5000);
    }

    // The drag's way to the tray icon, and how long it stays: the panel opens for a drag that
    // rests there, and only for one that does.
    void aDragRestingOnTheTrayIconOpensThePanel_data() {
        QTest::addColumn<int>("restMs");
        QTest::addColumn<bool>("opens");
        QTest::addRow("rests a second") << 1000 << true;
        QTest::addRow("passes over") << 0 << false;
    }
    void aDragRestingOnTheTrayIconOpensThePanel() {
        QFETCH(int, restMs);
        QFETCH(bool, opens);
        AppHarness app(kToken);
        app.server.setRoute("/api/viewAll.php", envelope("{'status':true,'data':{'files':[]}}"));
        app.server.setRoute("/api/upload.php", envelope("{'status':true,'data':'ok'}"));
        app.auth.setStorage({1, 99});
        const QString file = app.dir.filePath(u"sprung.txt"_s);
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write("sprung") == 6);
        }
        StatusBarManager manager(&app.auth, &app.uploads, &app.engine);
        // Until trayer has taken the icon in, its window sits at the screen's origin.
        QTRY_VERIFY(manager.statusItem()->geometry().left() > 0);
        const QRect icon = manager.statusItem()->geometry();
        auto source = startSource({file});
        QVERIFY(source);
        QQuickView *panel = manager.popover();

        Pointer pointer;
        // Resting on the icon without a drag is no reason to open anything.
        pointer.moveTo(icon.center());
        QTest::qWait(TrayDragHover::kHoverMs + 300);
        QVERIFY(!panel->isVisible());

        pointer.moveTo(sourceCentre());
        QTest::qWait(100);
        pointer.press();
        pointer.glideTo(sourceCentre() + QPoint(30, 0));
        // Up to just beside the icon, then over it in a few quick steps.
        pointer.glideTo(icon.center() - QPoint(icon.width() * 2, 0));
        pointer.glideTo(icon.center(), 3);
        QTest::qWait(restMs);
        if (!opens) {
            // On below the icon and the panel's place, and let go over the bare desktop.
            pointer.glideTo(icon.center() + QPoint(-icon.width() * 4, 0), 3);
            pointer.glideTo({icon.center().x() - 600, 500});
            pointer.release();
            // The panel a wrong timer would open comes within this spell.
            QTest::qWait(TrayDragHover::kHoverMs + 500);
            QVERIFY2(!panel->isVisible(), "a drag that passed over the icon opened the panel");
            QVERIFY(app.uploads.uploads().isEmpty());
        } else {
            // Still resting there: a loaded machine may take its time to show the panel.
            QTRY_VERIFY2_WITH_TIMEOUT(panel->isVisible(),
                                      "a drag resting on the icon left the panel closed", 3000);
            QVERIFY(QTest::qWaitForWindowExposed(panel));
            QQuickItem *dropZone = findVisibleItem(panel->rootObject(), u"dropZone"_s);
            QVERIFY(dropZone);
            pointer.glideTo(dropZone->mapToGlobal(dropZone->boundingRect().center()).toPoint());
            QTest::qWait(300);
            QVERIFY(panel->isVisible());
            pointer.release();
            QTRY_COMPARE_WITH_TIMEOUT(app.uploads.uploads().size(), qsizetype(1), 10000);
            QCOMPARE(app.uploads.uploads().first().filename, u"sprung.txt"_s);
            QVERIFY(panel->isVisible());
        }
        QTRY_VERIFY(source->canReadLine());
        QCOMPARE(source->readLine().trimmed(),
                 "dropped " + QByteArray::number(opens ? Qt::CopyAction : Qt::IgnoreAction));
        source->kill();
        source->waitForFinished(5000);
    }

    void aClickInAnotherWindowStillClosesThePanel() {
        AppHarness app(kToken);
        StatusBarManager manager(&app.auth, &app.uploads, &app.engine);
        auto source = startSource({});
        QVERIFY(source);
        manager.togglePopover();
        QQuickView *panel = manager.popover();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QTRY_VERIFY(panel->isActive());

        Pointer pointer;
        pointer.moveTo(sourceCentre());
        // The faked pointer reaches the other window before it presses and lets go there.
        QTest::qWait(100);
        pointer.press();
        QTest::qWait(50);
        pointer.release();
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 3000);
        source->kill();
        source->waitForFinished(5000);
    }
};

int main(int argc, char **argv) {
    if (argc >= 2 && qstrcmp(argv[1], "--drag-source") == 0)
        return runDragSource(argc, argv);
    QApplication application(argc, argv);
    TrayDragTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tray_drag.moc"

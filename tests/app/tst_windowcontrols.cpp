// SPDX-License-Identifier: Apache-2.0
// Close, minimise and maximise of the windows without a title bar: on the sides the desktop's
// button layout names, with hover and pressed fills, doing what they say.
#include "AppHarness.h"

#include "WindowButtonLayout.h"

#include <QQmlComponent>
#include <QQuickWindow>
#include <QTest>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;
using quorvel::styles::WindowButtonLayout;

namespace {

// A window as the views make one: the controls placed at its top-leading corner.
const char kWindow[] = "import QtQuick\n"
                       "import Quorvel.Styles\n"
                       "Window {\n"
                       "    width: 600; height: 300; color: Theme.windowBackground\n"
                       "    property alias controls: controls\n"
                       "    function useLayout(text) { WindowButtonLayout.setLayoutText(text) }\n"
                       "    WindowControls { id: controls; x: 14; y: 11 }\n"
                       "}\n";

} // namespace

class WindowControlsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QQuickWindow> open(AppHarness &app, const QString &layout) {
        QQmlComponent component(&app.engine);
        component.setData(kWindow, QUrl(u"qrc:/window-controls-test.qml"_s));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        if (!window) {
            qWarning() << component.errorString();
            return nullptr;
        }
        QMetaObject::invokeMethod(window.get(), "useLayout", Q_ARG(QVariant, layout));
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }

    static QColor fillOf(QQuickItem *button) {
        return findItem(button, u"windowButtonFill"_s)->property("color").value<QColor>();
    }

private slots:
    void layoutText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("leading");
        QTest::addColumn<QStringList>("trailing");
        const QString c = u"close"_s, n = u"minimize"_s, x = u"maximize"_s;
        QTest::addRow("GNOME's default") << u"appmenu:close"_s << QStringList{} << QStringList{c};
        QTest::addRow("KDE-like, right")
            << u":minimize,maximize,close"_s << QStringList{} << QStringList{n, x, c};
        QTest::addRow("macOS-like, left")
            << u"close,minimize,maximize:"_s << QStringList{c, n, x} << QStringList{};
        QTest::addRow("split, with icon and spaces")
            << u"icon, close : menu,minimize , maximize"_s << QStringList{c} << QStringList{n, x};
        QTest::addRow("no colon: all on the left")
            << u"close,maximize"_s << QStringList{c, x} << QStringList{};
        QTest::addRow("a name twice counts once")
            << u"close:close,minimize"_s << QStringList{c} << QStringList{n};
        QTest::addRow("none of the three") << u"menu:spacer"_s << QStringList{} << QStringList{};
    }
    void layoutText() {
        QFETCH(QString, text);
        QFETCH(QStringList, leading);
        QFETCH(QStringList, trailing);
        const WindowButtonLayout::Layout layout = WindowButtonLayout::parse(text);
        QCOMPARE(layout.leading, leading);
        QCOMPARE(layout.trailing, trailing);
    }

    void aLayoutWithoutCloseFallsBackToThePlatforms() {
        WindowButtonLayout layout(u"close:"_s, false);
        layout.setLayoutText(u"menu:"_s);
        const auto fallback = WindowButtonLayout::parse(WindowButtonLayout::platformDefault());
        QCOMPARE(layout.leading(), fallback.leading);
        QCOMPARE(layout.trailing(), fallback.trailing);
        QVERIFY(layout.leading().contains(u"close"_s) || layout.trailing().contains(u"close"_s));
    }

    void buttonsSitWhereTheLayoutSays_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("closeOnTheRight");
        QTest::addRow("close left, the others right") << u"close:minimize,maximize"_s << false;
        QTest::addRow("all right") << u":minimize,maximize,close"_s << true;
    }
    void buttonsSitWhereTheLayoutSays() {
        QFETCH(QString, text);
        QFETCH(bool, closeOnTheRight);
        AppHarness app;
        auto window = open(app, text);
        QVERIFY(window);
        QQuickItem *close = findVisibleItem(window->contentItem(), u"closeWindowButton"_s);
        QQuickItem *maximize = findVisibleItem(window->contentItem(), u"zoomWindowButton"_s);
        QVERIFY(close && maximize);
        const qreal closeX = close->mapToScene(QPointF(0, 0)).x();
        const qreal maximizeRight = maximize->mapToScene(QPointF(maximize->width(), 0)).x();
        // The trailing buttons end as far from the right edge as the leading ones start.
        QCOMPARE(closeOnTheRight ? close->mapToScene(QPointF(close->width(), 0)).x()
                                 : maximizeRight,
                 qreal(window->width() - 14));
        QCOMPARE(closeX < window->width() / 2, !closeOnTheRight);
        QVERIFY(isShown(findItem(close, u"windowButtonGlyph"_s)));
    }

    void hoverAndPressShowAndTheButtonsAct() {
        if (WindowButtonLayout::dots())
            QSKIP("The flat buttons of Linux desktops");
        AppHarness app;
        auto window = open(app, u":minimize,maximize,close"_s);
        QVERIFY(window);
        QQuickItem *maximize = findVisibleItem(window->contentItem(), u"zoomWindowButton"_s);
        QVERIFY(maximize);
        const QPoint centre =
            maximize->mapToScene(QPointF(maximize->width() / 2, maximize->height() / 2)).toPoint();
        QCOMPARE(fillOf(maximize).alpha(), 0);
        QTest::mouseMove(window.get(), centre);
        QTRY_VERIFY(fillOf(maximize).alpha() > 0);
        const int hovered = fillOf(maximize).alpha();
        QTest::mousePress(window.get(), Qt::LeftButton, {}, centre);
        QTRY_VERIFY(fillOf(maximize).alpha() > hovered);
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, centre);
        QTRY_COMPARE(window->visibility(), QWindow::Maximized);

        QQuickItem *close = findVisibleItem(window->contentItem(), u"closeWindowButton"_s);
        QTest::mouseClick(
            window.get(), Qt::LeftButton, {},
            close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint());
        QTRY_VERIFY(!window->isVisible());
    }

    void whatTheWindowCannotDoIsLeftOut() {
        if (WindowButtonLayout::dots())
            QSKIP("The flat buttons of Linux desktops");
        AppHarness app;
        auto window = open(app, u":minimize,maximize,close"_s);
        QVERIFY(window);
        QObject *controls = window->property("controls").value<QObject *>();
        controls->setProperty("canZoom", false);
        QTRY_VERIFY(!findVisibleItem(window->contentItem(), u"zoomWindowButton"_s));
        QVERIFY(findVisibleItem(window->contentItem(), u"minimizeWindowButton"_s));
    }
};

QTEST_MAIN(WindowControlsTest)
#include "tst_windowcontrols.moc"

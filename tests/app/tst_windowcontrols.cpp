// SPDX-License-Identifier: Apache-2.0
// Close, minimise and maximise of the windows without a title bar: on the sides the desktop's
// button layout names, with hover and pressed fills, doing what they say, and answering the
// desktop's keys where no window manager takes them first.
#include "AppHarness.h"

#include "WindowButtonLayout.h"

#include <QKeySequence>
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

// The slots test the layout text on its own as well as the buttons of a live window. For the
// latter, open() builds kWindow in the harness's engine, applies a layout text and shows the
// window; the slot then finds buttons by object name, sends mouse or key events and reads the
// window's visibility. Each slot that needs a window makes its own AppHarness, declared before the
// window so that the window is destroyed while the engine still exists. A slot ending in _data
// fills the rows for the slot named without it, which runs once per row.
class WindowControlsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QQuickWindow> open(AppHarness &app, const QString &layout) {
        // create() follows setData() with no wait for the component to be ready, so the text and
        // its imports have to load synchronously.
        QQmlComponent component(&app.engine);
        component.setData(kWindow, QUrl(u"qrc:/window-controls-test.qml"_s));
        // The caller owns what create() returns, hence the unique_ptr. The cast gives null both
        // when creation failed and when the root object is not a window.
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        if (!window) {
            qWarning() << component.errorString();
            return nullptr;
        }
        // The layout goes in before show(), so the window first appears with its buttons already
        // arranged. An untyped QML parameter is a QVariant to the meta-object system; an argument
        // passed as QString would not match the function.
        QMetaObject::invokeMethod(window.get(), "useLayout", Q_ARG(QVariant, layout));
        window->show();
        // Item positions and synthetic mouse events need a window that is really on screen. A
        // timeout returns null, which the callers' QVERIFY(window) turns into a failure.
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }

    // The hover test compares only the alpha of this colour, so it does not depend on the theme's
    // shades. The button must contain an item named windowButtonFill, as the result is used
    // without a null check.
    static QColor fillOf(QQuickItem *button) {
        return findItem(button, u"windowButtonFill"_s)->property("color").value<QColor>();
    }

private slots:
    // Names before the colon are leading, names after it trailing, each side in the order of the
    // text. Names other than the three buttons, such as appmenu or spacer, are dropped.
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
        // The halves are "icon, close " and " menu,minimize , maximize". With the spaces trimmed
        // and icon and menu dropped, close is left on one side, minimize and maximize on the
        // other.
        QTest::addRow("split, with icon and spaces")
            << u"icon, close : menu,minimize , maximize"_s << QStringList{c} << QStringList{n, x};
        QTest::addRow("no colon: all on the left")
            << u"close,maximize"_s << QStringList{c, x} << QStringList{};
        // The first mention wins even across the colon: close is taken on the left, so the right
        // side keeps only minimize.
        QTest::addRow("a name twice counts once")
            << u"close:close,minimize"_s << QStringList{c} << QStringList{n};
        // Parsing gives two empty lists here. The fallback to the platform's layout belongs to
        // setLayoutText(), tested below.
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

    // The object starts with close on the left and is then given a text without it. Wherever the
    // platform's default is something other than close alone on the left, merely keeping the old
    // layout would fail the comparison.
    void aLayoutWithoutCloseFallsBackToThePlatforms() {
        WindowButtonLayout layout(u"close:"_s, false);
        layout.setLayoutText(u"menu:"_s);
        const auto fallback = WindowButtonLayout::parse(WindowButtonLayout::platformDefault());
        QCOMPARE(layout.leading(), fallback.leading);
        QCOMPARE(layout.trailing(), fallback.trailing);
        // The comparisons above would also hold if the default itself named no close button; this
        // makes sure there is one.
        QVERIFY(layout.leading().contains(u"close"_s) || layout.trailing().contains(u"close"_s));
    }

    // The flag tells which button is outermost on the right: close in the second row, maximize in
    // the first.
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
        // mapToScene() turns a button's own coordinates into the window's: x = 0 gives its left
        // edge, x = width its right edge.
        const qreal closeX = close->mapToScene(QPointF(0, 0)).x();
        // kWindow puts the controls at x = 14, so in a window 600 wide the last trailing button
        // should end at 600 - 14 = 586. The width is read from the window, so the check holds if
        // the platform gives it another size.
        const qreal maximizeRight = maximize->mapToScene(QPointF(maximize->width(), 0)).x();
        // The trailing buttons end as far from the right edge as the leading ones start.
        QCOMPARE(closeOnTheRight ? close->mapToScene(QPointF(close->width(), 0)).x()
                                 : maximizeRight,
                 qreal(window->width() - 14));
        // One comparison serves both rows: close lies in the left half exactly when the row does
        // not expect it on the right.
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
        // QTest's mouse functions take whole pixels in window coordinates, hence the mapping and
        // the rounding.
        const QPoint centre =
            maximize->mapToScene(QPointF(maximize->width() / 2, maximize->height() / 2)).toPoint();
        // The resting fill is fully transparent, which makes an alpha above 0 a sign of hovering.
        QCOMPARE(fillOf(maximize).alpha(), 0);
        QTest::mouseMove(window.get(), centre);
        QTRY_VERIFY(fillOf(maximize).alpha() > 0);
        const int hovered = fillOf(maximize).alpha();
        QTest::mousePress(window.get(), Qt::LeftButton, {}, centre);
        QTRY_VERIFY(fillOf(maximize).alpha() > hovered);
        // Releasing over the same point completes the click. The window system may change the
        // state later, so the result is polled.
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, centre);
        QTRY_COMPARE(window->visibility(), QWindow::Maximized);

        // Maximising has moved the trailing buttons, so the position of close is worked out only
        // now.
        QQuickItem *close = findVisibleItem(window->contentItem(), u"closeWindowButton"_s);
        QTest::mouseClick(
            window.get(), Qt::LeftButton, {},
            close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint());
        // A closed window is hidden, not destroyed: the unique_ptr still owns it, so it can be
        // asked.
        QTRY_VERIFY(!window->isVisible());
    }

    // Each key from a window in the given state, what the window is after it, and the button
    // whose tooltip should name the key.
    void keysOfTheDesktop_data() {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<bool>("fromMaximized");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("button");
        const QString closed = u"closed"_s, min = u"minimized"_s, max = u"maximized"_s,
                      normal = u"normal"_s;
        const QString close = u"closeWindowButton"_s, minimize = u"minimizeWindowButton"_s,
                      zoom = u"zoomWindowButton"_s;
        QTest::addRow("Ctrl+W closes") << QKeySequence(u"Ctrl+W"_s) << false << closed << close;
        QTest::addRow("Alt+F4 closes") << QKeySequence(u"Alt+F4"_s) << false << closed << close;
        // Qt calls the Super key Meta, so the row name and the key text differ.
        QTest::addRow("Super+Down minimises")
            << QKeySequence(u"Meta+Down"_s) << false << min << minimize;
        // Starting maximised shows that minimising does not depend on the window being in its
        // normal state.
        QTest::addRow("Alt+F9 minimises") << QKeySequence(u"Alt+F9"_s) << true << min << minimize;
        QTest::addRow("Super+Up maximises") << QKeySequence(u"Meta+Up"_s) << false << max << zoom;
        QTest::addRow("Alt+F10 maximises") << QKeySequence(u"Alt+F10"_s) << false << max << zoom;
        // Super+Up and Alt+F10 toggle. Each has one row from the normal state, ending maximised,
        // and one from maximised, ending normal.
        QTest::addRow("Super+Up restores") << QKeySequence(u"Meta+Up"_s) << true << normal << zoom;
        QTest::addRow("Alt+F10 restores") << QKeySequence(u"Alt+F10"_s) << true << normal << zoom;
    }
    void keysOfTheDesktop() {
        if (WindowButtonLayout::dots())
            QSKIP("The keys of Linux desktops");
        QFETCH(QKeySequence, key);
        QFETCH(bool, fromMaximized);
        QFETCH(QString, after);
        QFETCH(QString, button);
        AppHarness app;
        auto window = open(app, u":minimize,maximize,close"_s);
        QVERIFY(window);
        // Without the wait a restore key could arrive while the window is still in its normal
        // state and maximise it instead.
        if (fromMaximized) {
            window->showMaximized();
            QTRY_COMPARE(window->visibility(), QWindow::Maximized);
        }
        // A key the controls name but do not answer, or the other way round, is caught here.
        QQuickItem *named = findVisibleItem(window->contentItem(), button);
        QVERIFY(named);
        const QString tip = named->property("toolTipText").toString();
        // The tooltip has to contain the key, not equal it: close must name both Ctrl+W and
        // Alt+F4. The tooltip is printed on failure.
        QVERIFY2(tip.contains(key.toString(QKeySequence::NativeText)), qPrintable(tip));

        QTest::keySequence(window.get(), key);
        if (after == u"closed")
            QTRY_VERIFY(!window->isVisible());
        else if (after == u"minimized")
            QTRY_COMPARE(window->visibility(), QWindow::Minimized);
        else if (after == u"maximized")
            QTRY_COMPARE(window->visibility(), QWindow::Maximized);
        else
            QTRY_COMPARE(window->visibility(), QWindow::Windowed);
    }

    void aWindowThatCannotMaximiseIgnoresItsKeys() {
        if (WindowButtonLayout::dots())
            QSKIP("The keys of Linux desktops");
        AppHarness app;
        auto window = open(app, u":minimize,maximize,close"_s);
        QVERIFY(window);
        // The alias in kWindow lets C++ reach the controls and switch the ability off in the open
        // window.
        window->property("controls").value<QObject *>()->setProperty("canZoom", false);
        // One at a time: the second of two that both acted would undo the first.
        for (const char *key : {"Alt+F10", "Meta+Up"}) {
            QTest::keySequence(window.get(), QKeySequence(QString::fromLatin1(key)));
            // The expected result is no change, which a polling check would accept at once. The
            // fixed wait gives a late maximise time to show.
            QTest::qWait(100);
            QCOMPARE(window->visibility(), QWindow::Windowed);
        }
    }

    // The exit handler records the code instead of ending the test process. An empty optional
    // means that no exit was asked for, which a plain int could not tell from code 0.
    void theQuitKeyEndsTheRun() {
        AppHarness app;
        std::optional<int> exitCode;
        app.context.setExitHandler([&](int code) { exitCode = code; });
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        // Key shortcuts go to the active window, so being exposed is not enough here.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keySequence(window, QKeySequence(u"Ctrl+Q"_s));
        QTRY_COMPARE(exitCode, std::optional(0));
        // This is not polled: by the time the exit code is seen, the windows have to be gone.
        QCOMPARE(app.context.windowCount(), 0);
    }

    // The quit key would end running transfers with the run: it asks first, and only the
    // question's action stops them and quits.
    void theQuitKeyAsksWhileTransfersRun_data() {
        QTest::addColumn<bool>("stop");
        QTest::addRow("stop and quit") << true;
        QTest::addRow("cancel") << false;
    }
    void theQuitKeyAsksWhileTransfersRun() {
        QFETCH(bool, stop);
        AppHarness app;
        std::optional<int> exitCode;
        app.context.setExitHandler([&](int code) { exitCode = code; });
        app.startSampleUploads({u"a.bin"_s, u"b.bin"_s, u"c.bin"_s}, 64 * 1024);
        // With no transfer running the same key quits without a question, as the test above shows,
        // so one has to be active before the key is sent.
        QTRY_VERIFY(app.context.activeTransfers() > 0);
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keySequence(window, QKeySequence(u"Ctrl+Q"_s));
        QQuickItem *accept = nullptr;
        // The assignment is evaluated again on each poll until the button appears; the extra
        // parentheses mark it as intended.
        QTRY_VERIFY((accept = findVisibleItem(window->contentItem(), u"quitQuestionAccept"_s)));
        // Until the question is answered, neither the exit nor the stopping of transfers may have
        // begun.
        QVERIFY(!exitCode);
        QVERIFY(app.context.activeTransfers() > 0);

        click(findVisibleItem(window->contentItem(),
                              stop ? u"quitQuestionAccept"_s : u"quitQuestionCancel"_s));
        if (stop) {
            QTRY_COMPARE(exitCode, std::optional(0));
            // The count is polled as well, since the transfers may finish stopping after the exit
            // code arrives.
            QTRY_COMPARE(app.context.activeTransfers(), 0);
        } else {
            QTRY_VERIFY(!findVisibleItem(window->contentItem(), u"quitQuestionAccept"_s));
            // The run goes on: no exit comes later either.
            QTest::qWait(200);
            QVERIFY(!exitCode);
            QVERIFY(app.context.activeTransfers() > 0);
        }
    }

    void whatTheWindowCannotDoIsLeftOut() {
        if (WindowButtonLayout::dots())
            QSKIP("The flat buttons of Linux desktops");
        AppHarness app;
        auto window = open(app, u":minimize,maximize,close"_s);
        QVERIFY(window);
        QObject *controls = window->property("controls").value<QObject *>();
        controls->setProperty("canZoom", false);
        // The ability is withdrawn from a window already on screen, so the button has to disappear
        // without the window being built again.
        QTRY_VERIFY(!findVisibleItem(window->contentItem(), u"zoomWindowButton"_s));
        QVERIFY(findVisibleItem(window->contentItem(), u"minimizeWindowButton"_s));
    }
};

QTEST_MAIN(WindowControlsTest)
#include "tst_windowcontrols.moc"

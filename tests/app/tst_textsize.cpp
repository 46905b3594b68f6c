// SPDX-License-Identifier: Apache-2.0
// Text at one and a half times the usual size, as a user with a larger system font sees it:
// every size follows, the controls and their symbols with it, and the login screen, the main
// window, the transfer panels and the tray panel still show each text and control whole.
#include "AppHarness.h"
#include "MenuBarState.h"

#include <QFont>
#include <QGuiApplication>
#include <QTest>

#include <memory>

#include "JsonText.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

constexpr int kOffset = AppHarness::kOffset;

const QByteArray kListing =
    J("{'status':true,'data':{'files':[{'filename':'Photos','filesize':0,'modified':1700000000,"
      "'shared':false,'isfolder':true},{'filename':'quarterly report.pdf','filesize':1200000,"
      "'modified':1772539200,'shared':true,'token':'t1','isfolder':false}]}}");
const QByteArray kTree = J("{'status':true,'data':{'structure':{'name':'rootDir','subdirs':[{"
                           "'name':'Photos','subdirs':[]}]}}}");

bool shownOnScreen(const QQuickItem *item) {
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isVisible() || i->opacity() <= 0.0)
            return false;
    }
    return true;
}

// Texts cut off: wider than their box without eliding or wrapping, taller than what holds
// them, or reaching out of the window.
QStringList clipped(QQuickWindow *window) {
    QStringList found;
    const QRectF bounds(0, 0, window->width(), window->height());
    for (QQuickItem *item : allItems(window->contentItem())) {
        if (!item->inherits("QQuickText") || !shownOnScreen(item))
            continue;
        const QString text = item->property("text").toString();
        if (text.trimmed().isEmpty() || item->width() <= 0)
            continue;
        const bool elides = item->property("elide").toInt() != 0;
        const bool wraps = item->property("wrapMode").toInt() != 0;
        const qreal needed = item->property("contentWidth").toReal();
        if (!elides && !wraps && needed > item->width() + 1)
            found.append(text + u": needs "_s + QString::number(needed) + u" of "_s +
                         QString::number(item->width()));
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (!bounds.adjusted(-1, -1, 1, 1).contains(box))
            found.append(text + u": outside the window"_s);
        // Taller than the control it labels (a button's capsule, a field).
        const QQuickItem *holder = item->parentItem();
        if (holder && holder->height() > 0 &&
            item->property("contentHeight").toReal() > holder->height() + 1)
            found.append(text + u": taller than its "_s +
                         QString::fromLatin1(holder->metaObject()->className()));
    }
    return found;
}

void setTextPixels(int pixels) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels);
    QGuiApplication::setFont(font);
}

QRectF sceneRect(const QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Controls of the toolbar row that lie over one another, reach out of the row, or run under the
// window's own buttons.
QStringList crowded(QQuickWindow *window) {
    QStringList found;
    QQuickItem *toolbar = findVisibleItem(window, u"paneToolbar"_s);
    if (!toolbar)
        return {u"no toolbar"_s};
    const QRectF row = sceneRect(toolbar);
    QList<QQuickItem *> controls;
    for (QQuickItem *item : allItems(toolbar)) {
        if (isShown(item) && item->width() > 0 &&
            (item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextInput")))
            controls.append(item);
    }
    if (QQuickItem *buttons = findVisibleItem(window, u"trailingWindowButtons"_s);
        buttons && buttons->width() > 0)
        controls.append(buttons);
    for (int i = 0; i < controls.size(); ++i) {
        const QRectF a = sceneRect(controls.at(i));
        const QString name = controls.at(i)->objectName();
        if (!row.adjusted(-1, -1, 1, 1).contains(a))
            found.append(name + u" reaches out of the toolbar"_s);
        for (int j = i + 1; j < controls.size(); ++j) {
            // A control's own parts (a field's text) are inside it.
            if (controls.at(i)->isAncestorOf(controls.at(j)) ||
                controls.at(j)->isAncestorOf(controls.at(i)))
                continue;
            if (a.intersected(sceneRect(controls.at(j))).width() > 0.5)
                found.append(name + u" lies over "_s + controls.at(j)->objectName());
        }
    }
    return found;
}

// The heights of the named controls in a fresh view of `screen`: "toolbar", "uploads panel" or
// "tray panel".
QList<qreal> heightsOf(const QString &screen, const QStringList &names) {
    // Made before and gone after the harness, so that the view never outlives it.
    std::unique_ptr<tray::MenuBarState> state;
    AppHarness app(u"T0"_s);
    app.server.setRoute("/api/viewAll.php", Reply::envelope(kListing, kOffset));
    app.server.setRoute("/api/dirList.php", Reply::envelope(kTree, kOffset));
    QQuickWindow *window = nullptr;
    if (screen == u"toolbar") {
        window = app.openWindow();
        if (!window || !QTest::qWaitFor([&] { return findVisibleItem(window, u"row_Photos"_s); }))
            return {};
    } else if (screen == u"uploads panel") {
        app.startSampleUploads({u"one.txt"_s, u"two.txt"_s, u"three.txt"_s}, 2000);
        window = app.openView(u"qrc:/Quorvel/Transfers/UploadPopoverView.qml"_s,
                              {{u"uploadManager"_s, QVariant::fromValue(&app.uploads)}});
        if (!window)
            return {};
        click(findItem(window, u"uploadButton"_s));
        if (!QTest::qWaitFor([&] { return findVisibleItem(window, u"transferRow2"_s); }))
            return {};
    } else {
        state = std::make_unique<tray::MenuBarState>(&app.auth, &app.uploads);
        window = app.openView(u"qrc:/Quorvel/Tray/MenuBarView.qml"_s,
                              {{u"state"_s, QVariant::fromValue(state.get())}});
        if (!window)
            return {};
    }
    // The layouts take their new sizes when the frame after them is polished.
    if (!waitForDrawnFrame(window))
        return {};
    QList<qreal> heights;
    for (const QString &name : names) {
        QQuickItem *item = findVisibleItem(window, name);
        heights.append(item ? item->height() : -1);
    }
    return heights;
}

} // namespace

class TextSizeTest : public QObject {
    Q_OBJECT

private slots:
    // The written body size is 13 pixels: this is one and a half times it.
    void initTestCase() { setTextPixels(20); }

    void loginScreen() {
        AppHarness app;
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        QQuickItem *label = findVisibleItem(window, u"signInLabel"_s);
        QVERIFY(label);
        // "Sign In" is written at 15 pixels.
        QCOMPARE(label->property("font").value<QFont>().pixelSize(), qRound(15 * 20 / 13.0));
        const QStringList found = clipped(window);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u"; "_s)));
    }

    void mainWindow() {
        AppHarness app(u"T0"_s);
        app.server.setRoute("/api/viewAll.php", Reply::envelope(kListing, kOffset));
        app.server.setRoute("/api/dirList.php", Reply::envelope(kTree, kOffset));
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        QTRY_VERIFY(findVisibleItem(window, u"row_Photos"_s));
        const QStringList found = clipped(window) + crowded(window);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u"; "_s)));
    }

    void panels_data() {
        QTest::addColumn<QString>("panel");
        QTest::addRow("downloads") << u"downloadButton"_s;
        QTest::addRow("uploads") << u"uploadButton"_s;
    }

    void panels() {
        QFETCH(QString, panel);
        AppHarness app(u"T0"_s);
        app.server.setRoute("/api/viewAll.php", Reply::envelope(kListing, kOffset));
        app.server.setRoute("/api/dirList.php", Reply::envelope(kTree, kOffset));
        app.startSampleUploads({u"quarterly report.pdf"_s, u"two.txt"_s, u"three.txt"_s}, 2000);
        QQuickWindow *window = app.openWindow();
        QVERIFY(window);
        QTRY_VERIFY(findVisibleItem(window, u"row_Photos"_s));
        QQuickItem *button = findVisibleItem(window, panel);
        QVERIFY(button);
        click(button);
        QObject *popover = button->findChild<QObject *>(u"popover"_s);
        // Opened: the enter transition has ended. The rows are laid out by the next frame.
        QTRY_VERIFY(popover && popover->property("opened").toBool());
        QVERIFY(waitForDrawnFrame(window));
        const QStringList found = clipped(window);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u"; "_s)));
    }

    // The panel keeps its fixed size: with no upload listed, everything fits it.
    void trayPanel_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addRow("signed out") << false;
        QTest::addRow("signed in") << true;
    }

    void trayPanel() {
        QFETCH(bool, signedIn);
        AppHarness app(signedIn ? std::optional<QString>(u"T0"_s) : std::nullopt);
        if (signedIn)
            app.auth.setStorage({40'000'000'000, 10'000'000'000});
        tray::MenuBarState state(&app.auth, &app.uploads);
        QQuickWindow *window = app.openView(u"qrc:/Quorvel/Tray/MenuBarView.qml"_s,
                                            {{u"state"_s, QVariant::fromValue(&state)}});
        QVERIFY(window);
        QQuickItem *view = findItem(window, u"menuBarView"_s);
        view->setSize(QSizeF(280, 380));
        QVERIFY(waitForDrawnFrame(window));
        const QStringList found = clipped(window);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u"; "_s)));
        QQuickItem *quit = findVisibleItem(window, u"quitCommand"_s);
        QVERIFY(quit);
        QVERIFY2(sceneRect(quit).bottom() <= sceneRect(view).bottom(),
                 qPrintable(QString::number(sceneRect(quit).bottom() - sceneRect(view).top())));
    }

    // Controls and their symbols grow with the text, so a larger text is no tighter in them.
    void controlsGrowWithTheText_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QStringList>("controls");
        QTest::addRow("toolbar") << u"toolbar"_s
                                 << QStringList{u"downloadButton"_s,  u"refreshButton"_s,
                                                u"newFolderButton"_s, u"viewModeSwitch"_s,
                                                u"sortButton"_s,      u"searchField"_s,
                                                u"paneToolbar"_s,     u"homeButton"_s};
        QTest::addRow("uploads panel")
            << u"uploads panel"_s
            << QStringList{u"clearButton"_s, u"rowSymbol"_s, u"rowCancel"_s, u"rowRemove"_s};
        QTest::addRow("tray panel")
            << u"tray panel"_s << QStringList{u"openCommand"_s, u"commandSymbol"_s};
    }

    void controlsGrowWithTheText() {
        QFETCH(QString, screen);
        QFETCH(QStringList, controls);
        setTextPixels(13);
        const QList<qreal> usual = heightsOf(screen, controls);
        setTextPixels(20);
        const QList<qreal> larger = heightsOf(screen, controls);
        QCOMPARE(usual.size(), controls.size());
        QCOMPARE(larger.size(), controls.size());
        QStringList faults;
        for (int i = 0; i < controls.size(); ++i) {
            const qreal ratio = usual.at(i) > 0 ? larger.at(i) / usual.at(i) : 0;
            if (ratio < 1.4 || ratio > 1.6)
                faults.append(controls.at(i) + u": "_s + QString::number(usual.at(i)) + u" to "_s +
                              QString::number(larger.at(i)));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
    }
};

QTEST_MAIN(TextSizeTest)
#include "tst_textsize.moc"

// SPDX-License-Identifier: Apache-2.0
// Text at one and a half times the usual size, as a user with a larger system font sees it:
// every size follows, and the login screen and the main window still show each text whole.
#include "AppHarness.h"

#include <QFont>
#include <QGuiApplication>
#include <QTest>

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

} // namespace

class TextSizeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QFont font = QGuiApplication::font();
        // The written body size is 13 pixels: this is one and a half times it.
        font.setPixelSize(20);
        QGuiApplication::setFont(font);
    }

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
        const QStringList found = clipped(window);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u"; "_s)));
    }
};

QTEST_MAIN(TextSizeTest)
#include "tst_textsize.moc"

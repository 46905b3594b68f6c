// SPDX-License-Identifier: Apache-2.0
#include "PaneFixture.h"
#include "PreviewDecoder.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// Encodes a two-coloured test picture of the given size and hands back the file bytes, ready to be
// served as a reply or passed to the decoder. The whole area is filled first because a new QImage
// starts with uninitialised pixels.
QByteArray picture(QSize size, const char *format) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(40, 120, 200));
    painter.fillRect(QRect(QPoint(0, 0), size / 2), QColor(230, 180, 40));
    // Painting has to be finished before save() reads the image.
    painter.end();
    QByteArray bytes;
    // The buffer writes straight into bytes, so what save() produces is there to return without a
    // copy step.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Finds the icon in the list view, where an entry's item is named "row_" plus its filename. Gives
// null when the row or its icon does not exist; grid items are named "cell_" instead, so the grid
// tests look theirs up themselves.
QQuickItem *iconOf(PaneFixture &f, const QString &filename) {
    QQuickItem *row = f.item(u"row_"_s + filename);
    return row ? row->findChild<QQuickItem *>(u"fileIcon"_s) : nullptr;
}

// Takes the pane off screen and back, which brings every icon on screen again.
void reshow(PaneFixture &f) {
    // An icon hears of its visibility at once, as the change is made.
    f.root()->setVisible(false);
    f.root()->setVisible(true);
}

} // namespace

// Entry icons: the symbol each name gets, when a preview is fetched, and what arrives.
class FilePaneIconsTest : public QObject {
    Q_OBJECT

private slots:
    // Symbol and fetching are separate columns because one does not follow from the other:
    // clip.webp is fetched yet shows the plain document, and trip.png as a folder shows the folder
    // symbol yet is fetched.
    void symbolAndPreviewTrigger_data() {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("fetches");

        QTest::addRow("extension compared lower-cased")
            << Entry{u"Holiday.JPG"_s} << u"photo.fill"_s << true;
        QTest::addRow("no dot") << Entry{u"README"_s} << u"doc.text.fill"_s << false;
        QTest::addRow("webp loads but has no photo symbol")
            << Entry{u"clip.webp"_s} << u"doc.text.fill"_s << true;
        QTest::addRow("audio") << Entry{u"song.M4A"_s} << u"music.note"_s << false;
        QTest::addRow("video") << Entry{u"clip.MOV"_s} << u"film.fill"_s << false;
        QTest::addRow("archive") << Entry{u"backup.7z"_s} << u"archivebox.fill"_s << false;
        QTest::addRow("pdf") << Entry{u"report.pdf"_s} << u"doc.richtext.fill"_s << false;
        // With two dots the part after the last one decides: gif, not b.gif.
        QTest::addRow("gif") << Entry{u"a.b.gif"_s} << u"photo.fill"_s << true;
        // An empty extension gets the same symbol as a name without a dot.
        QTest::addRow("trailing dot") << Entry{u"odd."_s} << u"doc.text.fill"_s << false;
        QTest::addRow("folder named like a picture still fetches")
            << Entry{u"trip.png"_s, true} << u"folder.fill"_s << true;
    }

    // Every reply here is no picture, so each icon must keep its symbol.
    void symbolAndPreviewTrigger() {
        QFETCH(Entry, entry);
        QFETCH(QString, symbol);
        QFETCH(bool, fetches);

        PaneFixture f({entry});
        // A folder below the root, so that the dir field checked further down has a path to carry.
        // It is set before show(), as is the route, because showing the pane is what sets off the
        // fetch.
        f.controller->setCurrentDir(u"Trips/2024"_s);
        f.server.setRoute("/api/download.php", Reply::raw("<html>not a picture</html>"));
        QVERIFY(f.show());
        QQuickItem *icon = iconOf(f, entry.filename);
        QVERIFY(icon);
        QCOMPARE(icon->property("symbol").toString(), symbol);

        // Rows that fetch wait for the request and then for its end; the others can just wait a
        // while and count. Either way the checks after the branch run once a preview has had its
        // chance.
        if (fetches) {
            QTRY_COMPARE(f.requestsTo("download.php").size(), 1);
            QCOMPARE(f.requestsTo("download.php").first().formFields(),
                     (Fields{{u"token"_s, u"T0K"_s},
                             {u"dir"_s, u"Trips/2024"_s},
                             {u"filename"_s, entry.filename}}));
            // A request seen by the server does not mean that its reply has been handled. Without
            // this wait the checks below could pass while the icon is still loading.
            QTRY_VERIFY(!icon->property("isLoading").toBool());
        } else {
            // A preview wrongly asked for would be asked within this spell.
            QTest::qWait(100);
            QCOMPARE(f.requestsTo("download.php").size(), 0);
        }
        QVERIFY(!icon->property("hasThumbnail").toBool());
        QVERIFY(icon->findChild<QQuickItem *>(u"fileSymbol"_s)->isVisible());
    }

    // Each format is used twice: to encode the picture and, lower-cased, as the extension, so
    // "JPEG" gives photo.jpeg.
    void previewReplacesTheSymbol_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::addRow("png") << QByteArray("PNG");
        QTest::addRow("jpeg") << QByteArray("JPEG");
        QTest::addRow("webp") << QByteArray("WEBP");
    }

    // Decoded at the size shown, not the size sent: a 36 point icon keeps no 2000 pixel photo.
    void previewReplacesTheSymbol() {
        QFETCH(QByteArray, format);

        const QString name = u"photo."_s + QString::fromLatin1(format).toLower();
        PaneFixture f({{name}});
        // 2000 by 1500 is a 4:3 picture, which the expected width below relies on.
        f.server.setRoute("/api/download.php", Reply::raw(picture({2000, 1500}, format)));
        QVERIFY(f.show());
        QQuickItem *icon = iconOf(f, name);
        QVERIFY(icon);
        // Waits for the picture first; by then loading must already be over and the symbol hidden,
        // so those two are checked without waiting.
        QTRY_VERIFY(icon->property("hasThumbnail").toBool());
        QVERIFY(!icon->property("isLoading").toBool());
        QVERIFY(!icon->findChild<QQuickItem *>(u"fileSymbol"_s)->isVisible());

        QQuickItem *thumbnail = f.item(u"thumbnail"_s);
        QVERIFY(thumbnail);
        const QSize decoded = thumbnail->property("decodedSize").toSize();
        // The edge is 36 points in device pixels, rounded up. At a ratio of 1 that is 36, for a
        // decoded size of 48 by 36; at 1.5 it is 54, for 72 by 54.
        const int edge = int(std::ceil(36 * f.view.effectiveDevicePixelRatio()));
        // Fills the square: the short side matches it, the long side keeps the proportions.
        QCOMPARE(decoded.height(), edge);
        QCOMPARE(decoded.width(), edge * 4 / 3);
    }

    // First shows that these two names do fetch while a token is there, so that the zero counted
    // after the logout can be put down to the missing token.
    void noRequestWithoutToken() {
        PaneFixture f({{u"a.png"_s}, {u"b.jpg"_s}});
        f.server.setRoute("/api/download.php", Reply::raw(picture({40, 40}, "PNG")).withDelay(300));
        QVERIFY(f.show());
        QTRY_COMPARE(f.requestsTo("download.php").size(), 2);
        QVERIFY(f.settle());
        // Drops the two requests already recorded, so the count at the end starts from zero.
        f.server.takeRequests();
        f.auth.logout();

        // The grid builds every icon afresh; none may ask for its preview.
        f.controller->setViewMode(ViewMode::grid);
        QTRY_VERIFY(f.item(u"cell_a.png"_s));
        // A preview wrongly asked for would be asked within this spell.
        QTest::qWait(200);
        QCOMPARE(f.requestsTo("download.php").size(), 0);
        QQuickItem *icon = f.item(u"cell_a.png"_s)->findChild<QQuickItem *>(u"fileIcon"_s);
        QVERIFY(!icon->property("isLoading").toBool());
        QVERIFY(icon->findChild<QQuickItem *>(u"fileSymbol"_s)->isVisible());
    }

    // requestsAfter is the total including the first request: 1 means that coming back asked for
    // nothing, 2 that it asked once more.
    void comingOnScreenAgain_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("requestsAfter");

        QTest::addRow("while loading: no second request") << u"loading"_s << 1;
        QTest::addRow("with its preview: none") << u"loaded"_s << 1;
        QTest::addRow("after a failure: tries again") << u"failed"_s << 2;
    }

    // Brings the icon into one of three states, hides and shows the pane, then counts requests.
    // The state is made by the reply alone: a late one, a good one or one that is no picture.
    void comingOnScreenAgain() {
        QFETCH(QString, state);
        QFETCH(int, requestsAfter);

        PaneFixture f({{u"a.png"_s}});
        const QByteArray body =
            state == u"failed" ? QByteArray("garbage") : picture({64, 64}, "PNG");
        // 1500 ms is far longer than the 200 ms waited below, so in the "loading" row the first
        // reply is still due when the icon comes back.
        f.server.setRoute("/api/download.php",
                          Reply::raw(body).withDelay(state == u"loading" ? 1500 : 0));
        QVERIFY(f.show());
        QQuickItem *icon = iconOf(f, u"a.png"_s);
        QTRY_COMPARE(f.requestsTo("download.php").size(), 1);
        // The held-back reply lets "loading" be checked at once; the other two states exist only
        // after the reply has been handled, so they are waited for.
        if (state == u"loading")
            QVERIFY(icon->property("isLoading").toBool());
        else
            QTRY_VERIFY(!icon->property("isLoading").toBool());
        QCOMPARE(icon->property("hasThumbnail").toBool(), state == u"loaded");

        reshow(f);
        if (requestsAfter > 1)
            QTRY_COMPARE(f.requestsTo("download.php").size(), requestsAfter);
        else
            // A second request, wrongly made, would be made within this spell.
            QTest::qWait(200);
        QCOMPARE(f.requestsTo("download.php").size(), requestsAfter);
    }

    // Icons that leave before their preview arrives take it with them; the new ones ask anew.
    void previewForAGoneIconIsDropped() {
        PaneFixture f({{u"a.png"_s}});
        // The 400 ms delay leaves time to switch to the grid while the list icon's request is
        // still unanswered.
        f.server.setRoute("/api/download.php", Reply::raw(picture({64, 64}, "PNG")).withDelay(400));
        QVERIFY(f.show());
        QTRY_COMPARE(f.requestsTo("download.php").size(), 1);
        f.controller->setViewMode(ViewMode::grid);
        QQuickItem *cell = nullptr;
        // The assignment sits inside the condition, which is evaluated again at each try, so cell
        // ends up as the item that ended the wait.
        QTRY_VERIFY((cell = f.item(u"cell_a.png"_s)));
        QTRY_COMPARE(f.requestsTo("download.php").size(), 2);
        QQuickItem *icon = cell->findChild<QQuickItem *>(u"fileIcon"_s);
        QTRY_VERIFY(icon->property("hasThumbnail").toBool());
        // A third request, wrongly made, would be made within this spell.
        QTest::qWait(500);
        QCOMPARE(f.requestsTo("download.php").size(), 2);
    }

    // The scale makes the shorter side equal the target: 4000 by 3000 goes to a height of 80, and
    // 4000 * 80 / 3000 = 106.7 gives a width of 107. A source smaller than the target is not
    // enlarged.
    void decoderFillsTheSquare_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QSize>("expected");

        QTest::addRow("landscape") << QSize(4000, 3000) << QSize(80, 80) << QSize(107, 80);
        QTest::addRow("portrait") << QSize(3000, 4000) << QSize(80, 80) << QSize(80, 107);
        QTest::addRow("small stays as it is") << QSize(40, 30) << QSize(80, 80) << QSize(40, 30);
    }

    // Calls the decoder directly, without a pane or server, for sizes the icon tests do not reach.
    void decoderFillsTheSquare() {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        QFETCH(QSize, expected);

        const QImage image = filepane::decodePreview(picture(source, "JPEG"), target);
        QVERIFY(!image.isNull());
        // One pixel either way is accepted, as the long side seldom divides evenly: 106 to 108
        // passes for 107. On failure the message shows the size actually decoded.
        QVERIFY2(qAbs(image.width() - expected.width()) <= 1 &&
                     qAbs(image.height() - expected.height()) <= 1,
                 qPrintable(u"%1x%2"_s.arg(image.width()).arg(image.height())));
        // Bytes that are no picture must give a null image, which is how a caller can tell failure
        // from a preview.
        QVERIFY(filepane::decodePreview("not a picture", target).isNull());
    }
};

// Supplies main() and the application object. The moc include after it is needed because the
// Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(FilePaneIconsTest)
#include "tst_filepane_icons.moc"

// SPDX-License-Identifier: Apache-2.0
// Draws the file pane in its states for review: list and grid with previews, a context menu,
// the sort menu and each dialog, into PNG files. Run by scripts/screenshots-filepane under Xvfb.
#include "PaneFixture.h"

#include <QBuffer>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickView>
#include <QRadialGradient>
#include <QTest>

#include <cstdio>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// A landscape-like picture whose colours follow the name, so every preview looks different.
QByteArray photo(const QString &name) {
    // The hash is taken with its default seed, not a random one per process, so a name does not
    // change its picture from run to run.
    const size_t seed = qHash(name);
    // A seed of 1000 gives a sky hue of 1000 % 360 = 280 and a ground hue of 142 % 360 = 142.
    // Dividing by 7 first keeps the two hues from moving in step.
    const QColor sky = QColor::fromHsv(int(seed % 360), 120, 230);
    const QColor ground = QColor::fromHsv(int((seed / 7) % 360), 160, 120);
    QImage image(1200, 900, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 900);
    g.setColorAt(0, sky.lighter(130));
    g.setColorAt(0.6, sky);
    // The stops at 0.6 and 0.61 lie 9 pixels apart in a height of 900, which makes a sharp horizon
    // at about y 540 instead of a long blend.
    g.setColorAt(0.61, ground.lighter(120));
    g.setColorAt(1, ground.darker(140));
    p.fillRect(image.rect(), g);
    // The centre's x runs from 300 to 899, so the 140 pixel disc stays inside the 1200 pixel
    // width. The outer colour is fully transparent and the glow fades out exactly at the ellipse's
    // edge.
    QRadialGradient sun(QPointF(300 + double(seed % 600), 250), 140);
    sun.setColorAt(0, QColor(255, 245, 200));
    sun.setColorAt(1, QColor(255, 245, 200, 0));
    p.setBrush(sun);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(300 + double(seed % 600), 250), 140, 140);
    p.setBrush(ground.darker(170));
    QPolygonF hills;
    hills << QPointF(0, 900) << QPointF(0, 600);
    // Samples the crest every 100 pixels, between y 500 and 620; the seed shifts the wave's phase.
    // The points added before and after the loop close the shape along the bottom edge.
    for (int x = 0; x <= 1200; x += 100)
        hills << QPointF(x, 560 + 60 * std::sin(x / 180.0 + double(seed % 10)));
    hills << QPointF(1200, 900);
    p.drawPolygon(hills);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// The values follow the field order of Entry: filename, isfolder, shared, token, filesize,
// modified. An empty pair of braces means no token, and the entries marked shared are the ones
// that carry one.
const QList<Entry> kFolder = {
    {u"Documents"_s, true, true, u"dOc5"_s, 0, 1765100000},
    {u"Photos"_s, true, false, {}, 0, 1765900000},
    {u"Projects"_s, true, false, {}, 0, 1764300000},
    {u"Beach.jpg"_s, false, true, u"bEaCh"_s, 3480000, 1766100000},
    {u"Harbour.jpg"_s, false, false, {}, 2915000, 1766000000},
    {u"Mountains.png"_s, false, false, {}, 5120000, 1765800000},
    {u"Sunset.jpeg"_s, false, false, {}, 1890000, 1765700000},
    {u"Budget 2025.pdf"_s, false, false, {}, 284000, 1764900000},
    {u"Meeting notes.txt"_s, false, true, u"nOtE"_s, 4200, 1766200000},
    {u"Interview.m4a"_s, false, false, {}, 18400000, 1763900000},
    {u"Launch video.mov"_s, false, false, {}, 412000000, 1763000000},
    {u"Backup.zip"_s, false, false, {}, 1290000000, 1762000000},
};

// Saves window contents as PNG files in one folder, which must exist already, and prints a line
// for each. A failure is returned rather than ending the run, so the caller can go on to the next
// picture.
class Shooter {
public:
    explicit Shooter(QString outDir)
        : m_outDir(std::move(outDir)) {}

    bool shoot(PaneFixture &f, const QString &name) { return shoot(f.view, name); }

    bool shoot(QQuickWindow &window, const QString &name) {
        // Keeps the event loop running so that transitions can finish and a fresh frame is drawn
        // before the grab.
        QTest::qWait(400);
        const QImage image = window.grabWindow();
        const QString path = QDir(m_outDir).filePath(name + u".png"_s);
        const bool ok = !image.isNull() && image.save(path);
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
        return ok;
    }

private:
    QString m_outDir;
};

// Polls the number of preview requests every 150 ms until two readings agree above zero: 0, 3, 6,
// 6 ends at the fourth. The count includes requests from earlier calls, so a later call can end
// after two readings if nothing new is asked. It gives up quietly after 40 rounds, about 6
// seconds.
void waitForPreviews(PaneFixture &f) {
    int last = -1;
    for (int i = 0; i < 40; ++i) {
        QTest::qWait(150);
        const int now = int(f.requestsTo("download.php").size());
        if (now == last && now > 0)
            break;
        last = now;
    }
    // A steady count only shows that no more requests are coming; the last replies still have to
    // arrive and be drawn.
    QTest::qWait(500);
}

// Places the pointer at 35% of the width, while f.click() presses at the item's centre: for a row
// 1000 wide, 350 and 500. QCursor takes screen coordinates, hence the mapToGlobal().
void rightClick(PaneFixture &f, QQuickItem *item) {
    const QPointF local(item->width() * 0.35, item->height() / 2);
    const QPoint at = item->mapToScene(local).toPoint();
    QCursor::setPos(f.view.mapToGlobal(at));
    QTest::qWait(50);
    f.click(item, Qt::RightButton);
}

// Typing goes to whatever has the focus, so the pause must be long enough for the dialog to open
// and focus its field.
void openDialog(PaneFixture &f, const QString &button, const QString &typed) {
    f.click(f.item(button));
    QTest::qWait(300);
    f.type(typed);
}

// Relies on the cancel button being named after its dialog, as in "newFolderDialogCancel". The
// pause lets the dialog leave before the next click or picture.
void closeDialog(PaneFixture &f, const QString &dialog) {
    f.click(f.item(dialog + u"Cancel"_s));
    QTest::qWait(200);
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    Shooter shooter(out);
    // Collects the results with &=, which still calls its right-hand side once `ok` is false, so
    // one failed picture does not skip those after it.
    bool ok = true;

    PaneFixture f(kFolder);
    // Previews need a handler rather than a fixed route because the picture depends on the
    // filename in each request.
    f.server.setHandler([](const RecordedRequest &request) {
        if (request.path == "/api/download.php")
            return Reply::raw(photo(request.formFields().value(u"filename"_s)), "image/jpeg");
        return Reply::envelope("{\"status\":true,\"data\":\"done\"}", kOffset);
    });
    // Set before show(), so that the first listing is already for this folder.
    f.controller->setCurrentDir(u"Trips/2024/Summer"_s);
    if (!f.show({1000, 660}))
        return 1;
    f.view.setTitle(u"Quorvel file pane"_s);
    waitForPreviews(f);

    // List: one row selected, shared tags, previews in the icons.
    f.controller->setSelection({u"Harbour.jpg"_s});
    ok &= shooter.shoot(f, u"list"_s);

    rightClick(f, f.item(u"row_Beach.jpg"_s));
    ok &= shooter.shoot(f, u"list-context-menu"_s);
    // Closes the menu; left open, it would take the next click meant for the pane.
    QTest::keyClick(&f.view, Qt::Key_Escape);

    rightClick(f, f.item(u"row_Documents"_s));
    ok &= shooter.shoot(f, u"list-context-menu-folder"_s);
    QTest::keyClick(&f.view, Qt::Key_Escape);
    QTest::qWait(200);

    f.click(f.item(u"sortButton"_s));
    ok &= shooter.shoot(f, u"sort-menu"_s);
    QTest::keyClick(&f.view, Qt::Key_Escape);
    QTest::qWait(200);

    openDialog(f, u"newFolderButton"_s, u"Receipts"_s);
    ok &= shooter.shoot(f, u"dialog-new-folder"_s);
    closeDialog(f, u"newFolderDialog"_s);

    // Opens the rename dialog through the pane's state object, with no context menu involved, so
    // no menu has to be closed before the picture.
    f.root()
        ->property("paneState")
        .value<QObject *>()
        ->metaObject()
        ->invokeMethod(f.root()->property("paneState").value<QObject *>(), "openRename",
                       Q_ARG(QString, u"Sunset.jpeg"_s), Q_ARG(QString, u"Sunset.jpeg"_s));
    QTest::qWait(300);
    ok &= shooter.shoot(f, u"dialog-rename"_s);
    closeDialog(f, u"renameDialog"_s);

    openDialog(f, u"downloadLinkButton"_s, u"https://drive.example.com/s/Qm9vaz"_s);
    ok &= shooter.shoot(f, u"dialog-download-link"_s);
    closeDialog(f, u"downloadLinkDialog"_s);

    // Grid with previews, the slider in the path bar, one cell selected.
    f.controller->setViewMode(ViewMode::grid);
    f.controller->setIconSize(96);
    f.controller->setSelection({u"Mountains.png"_s});
    waitForPreviews(f);
    ok &= shooter.shoot(f, u"grid"_s);

    rightClick(f, f.item(u"cell_Meeting notes.txt"_s));
    ok &= shooter.shoot(f, u"grid-context-menu"_s);
    QTest::keyClick(&f.view, Qt::Key_Escape);

    f.controller->setIconSize(160);
    waitForPreviews(f);
    ok &= shooter.shoot(f, u"grid-large"_s);

    // An empty folder, and a listing in flight over the grid.
    f.setListing({});
    // Replacing the listing does not refresh the pane by itself; changing the folder makes it ask
    // again.
    f.controller->setCurrentDir(u"Trips/2024/Empty"_s);
    if (!f.settle())
        ok = false;
    ok &= shooter.shoot(f, u"empty-folder"_s);

    f.setListing(kFolder);
    // The reply is held back for 3000 ms. The picture is taken after about 300 + 400 ms, well
    // inside that time, and the settle() that follows allows 10 seconds, enough for the reply to
    // land.
    f.server.setRoute("/api/viewAll.php",
                      Reply::envelope(listingJson(kFolder), kOffset).withDelay(3000));
    f.controller->setCurrentDir(u"Trips/2024/Summer"_s);
    QTest::qWait(300);
    ok &= shooter.shoot(f, u"loading"_s);
    if (!f.settle())
        ok = false;

    // The message strip: a listing that failed, a session the service refused, an operation it
    // refused.
    QObject *state = f.root()->property("paneState").value<QObject *>();
    f.controller->setViewMode(ViewMode::list);
    // The connection drops without any reply, whereas the next case gets a proper reply whose
    // status is false.
    f.server.setRoute("/api/viewAll.php", Reply::closeBeforeHeaders());
    f.controller->setCurrentDir(u"Trips/2024/Autumn"_s);
    QTest::qWait(800);
    ok &= shooter.shoot(f, u"message-listing-failed"_s);

    f.server.setRoute("/api/viewAll.php",
                      Reply::envelope("{\"status\":false,\"errMsg\":\"Your session has "
                                      "expired\"}",
                                      kOffset));
    f.controller->reload();
    QTest::qWait(800);
    ok &= shooter.shoot(f, u"message-session-refused"_s);

    // Puts a good listing back first, so that the next message comes from the refused operation
    // and not from the listing.
    f.setListing(kFolder);
    f.controller->setCurrentDir(u"Trips/2024/Summer"_s);
    if (!f.settle())
        ok = false;
    f.server.setRoute("/api/newDir.php",
                      Reply::envelope("{\"status\":false,\"errMsg\":\"An entry of that name "
                                      "exists already\"}",
                                      kOffset));
    // The refusal comes from the route set above; the test server does not compare the name with
    // the listing.
    f.controller->createFolder(u"Beach.jpg"_s);
    QTest::qWait(800);
    ok &= shooter.shoot(f, u"message-operation-refused"_s);
    // Clears the strip so that it does not show in the delete dialogs further down.
    f.controller->dismissMessage();

    // The sidebar's folder tree with its own strip: the tree came once, then the service
    // refused it.
    f.server.setRoute(
        "/api/dirList.php",
        Reply::envelope("{\"status\":true,\"data\":{\"structure\":{\"name\":\"rootDir\","
                        "\"subdirs\":[{\"name\":\"Documents\"},{\"name\":\"Photos\"},"
                        "{\"name\":\"Trips\",\"subdirs\":[{\"name\":\"2024\"}]}]}}}",
                        kOffset));
    // Shares the pane's engine, and with it the import paths already set up. Being declared after
    // `f`, this view is destroyed before the engine it borrows.
    QQuickView sidebar(f.view.engine(), nullptr);
    sidebar.setResizeMode(QQuickView::SizeRootObjectToView);
    sidebar.setColor(QColor(0x1e, 0x1e, 0x20));
    sidebar.setTitle(u"Quorvel sidebar"_s);
    sidebar.setInitialProperties({{u"controller"_s, QVariant::fromValue(f.controller.get())},
                                  {u"authManager"_s, QVariant::fromValue(&f.auth)}});
    sidebar.setSource(QUrl(u"qrc:/Quorvel/Browser/Sidebar.qml"_s));
    if (sidebar.status() == QQuickView::Ready) {
        sidebar.resize(280, 660);
        sidebar.show();
        f.controller->reload();
        if (!f.settle() || !QTest::qWaitForWindowExposed(&sidebar))
            ok = false;
        // Swapped in only after the first reload, which is meant to bring the full tree; the
        // second reload then meets the refusal.
        f.server.setRoute("/api/dirList.php",
                          Reply::envelope("{\"status\":false,\"errMsg\":\"The folder list is "
                                          "being rebuilt\"}",
                                          kOffset));
        f.controller->reload();
        QTest::qWait(800);
        ok &= shooter.shoot(sidebar, u"message-tree-refused"_s);
        f.controller->dismissTreeMessage();
        sidebar.close();
    } else {
        // A sidebar that does not load is reported and fails the run, but the delete dialogs are
        // still drawn.
        for (const auto &error : sidebar.errors())
            std::printf("FAILED %s\n", qPrintable(error.toString()));
        ok = false;
    }

    // The question before a delete, for a folder and for a file.
    QMetaObject::invokeMethod(state, "askDelete", Q_ARG(QString, u"Documents"_s));
    QTest::qWait(400);
    ok &= shooter.shoot(f, u"dialog-delete-folder"_s);
    // Withdraws the question without deleting, so the entry stays and the next question starts
    // from a closed dialog.
    QMetaObject::invokeMethod(state, "cancelDelete");
    QTest::qWait(300);
    QMetaObject::invokeMethod(state, "askDelete", Q_ARG(QString, u"Budget 2025.pdf"_s));
    QTest::qWait(400);
    ok &= shooter.shoot(f, u"dialog-delete-file"_s);
    QMetaObject::invokeMethod(state, "cancelDelete");
    // The exit code is 1 if a picture or a checked wait failed, so a calling script can tell.
    return ok ? 0 : 1;
}

// SPDX-License-Identifier: Apache-2.0
#include "AppHarness.h"

#include "model/DisplayText.h"
#include "transfers/DownloadManager.h"
#include "transfers/TransferText.h"

#include <QColor>
#include <QFile>
#include <QTest>

#include <algorithm>

#include "JsonText.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// Answers every save request at once with a file in a temporary folder.
class ScriptedSaveDialog : public SaveDialog {
public:
    explicit ScriptedSaveDialog(QString folder)
        : m_folder(std::move(folder)) {}
    // Calls `answer` before returning, so the caller's callback runs inside its own call. The
    // suggested name is used as it is: "a.txt" becomes "<folder>/a.txt", and asking twice for one
    // name gives the same path twice.
    void chooseSaveLocation(const QString &suggestedName, Answer answer) override {
        answer(m_folder + u"/"_s + suggestedName);
    }

private:
    QString m_folder;
};

// How a scripted transfer is to end. Runs means a request that is taken and never answered, so the
// transfer stays active for the rest of the test.
enum class Outcome { Completes, Fails, Runs };

// One of the two panels with its manager, against the harness's loopback service.
struct PanelFixture {
    // The order of these members matters: the dialog takes its folder from `app`, and `downloads`
    // takes the service from `app` and a pointer to the dialog. They are destroyed in reverse, so
    // the manager goes before what it points to.
    AppHarness app;
    ScriptedSaveDialog saveDialog{app.dir.path()};
    DownloadManager downloads{&app.service, &saveDialog};
    bool isDownload;
    // A constructor cannot fail a test, so each test checks this for null before it uses the
    // fixture.
    QQuickWindow *window = nullptr;
    // Requests made through start() so far. It is compared with the server's running total, so
    // transfers started another way must not be mixed with later calls of start().
    int started = 0;

    explicit PanelFixture(bool download)
        : isDownload(download) {
        // Each view gets its manager as an initial property. Uploads use the harness's own
        // manager, downloads the one above with the scripted dialog.
        if (isDownload) {
            window = app.openView(u"qrc:/Quorvel/Transfers/DownloadPopoverView.qml"_s,
                                  {{u"downloadManager"_s, QVariant::fromValue(&downloads)}});
        } else {
            window = app.openView(u"qrc:/Quorvel/Transfers/UploadPopoverView.qml"_s,
                                  {{u"uploadManager"_s, QVariant::fromValue(&app.uploads)}});
        }
    }

    QByteArray endpoint() const { return isDownload ? "/api/download.php" : "/api/upload.php"; }
    int count() const { return isDownload ? downloads.count() : app.uploads.count(); }

    QString runningStatus() const { return isDownload ? u"downloading"_s : u"uploading"_s; }

    // Starts one transfer named `name` that ends as `outcome`, and waits until it shows so.
    bool start(const QString &name, Outcome outcome) {
        // The reply is queued before the transfer starts, so the server already has it when the
        // request comes in.
        switch (outcome) {
        case Outcome::Completes:
            // A download succeeds with plain bytes, an upload only with a JSON envelope whose
            // status is true.
            app.server.enqueue(endpoint(), isDownload ? Reply::raw("contents")
                                                      : Reply::envelope(J("{'status':true}"), 3));
            break;
        case Outcome::Fails:
            // Cut off mid-body: a transport failure, whatever the request's method.
            app.server.enqueue(endpoint(), Reply::cutOff("par", 1000));
            break;
        case Outcome::Runs:
            app.server.enqueue(endpoint(), Reply::hang());
            break;
        }
        // Taken before the start, so that the wait below can tell the new entry from the older
        // ones.
        const int before = count();
        if (isDownload) {
            downloads.startDownload(name, QString(), u"T"_s);
        } else {
            // An upload needs a real file. It is closed before the upload starts, so that its five
            // bytes are flushed to disk.
            const QString path = app.dir.filePath(name);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write("bytes") != 5)
                return false;
            file.close();
            app.uploads.startUpload(path, u"T"_s, QString());
        }
        // The total is cumulative: the third start() waits until the server has seen three
        // requests.
        if (!app.server.waitForRequests(++started))
            return false;
        // Keeps the event loop running while it polls, for at most five seconds. For Runs this
        // returns once the transfer is active, not when it ends.
        return QTest::qWaitFor(
            [&] {
                // Guards last() below against an empty list, and makes sure that the last entry is
                // the one just started.
                if (count() != before + 1)
                    return false;
                // Downloads and uploads have separate phase enums, so both are turned into int to
                // share one comparison.
                const int phase = isDownload ? int(downloads.downloads().last().status.phase)
                                             : int(app.uploads.uploads().last().status.phase);
                // completed = 2, failed = 3, running = 1 in both phase enums
                return phase == (outcome == Outcome::Completes ? 2
                                 : outcome == Outcome::Fails   ? 3
                                                               : 1);
            },
            5000);
    }

    QQuickItem *button() const {
        return findItem(window, isDownload ? u"downloadButton"_s : u"uploadButton"_s);
    }
    // Looks for a visible item only, so null means that the panel is closed. The tests use this as
    // their check for open and closed.
    QQuickItem *panel() const {
        return findVisibleItem(window, isDownload ? u"downloadPanel"_s : u"uploadPanel"_s);
    }
    // The button toggles, so this is to be called while the panel is closed; on an open one the
    // click would close it.
    bool open() {
        click(button());
        return QTest::qWaitFor([&] { return panel() != nullptr; }, 3000);
    }
    // Null when the panel is closed or the row is not shown. Callers fetch rows afresh after a
    // change, since indexes move up when a row goes.
    QQuickItem *row(int index) const {
        return panel() ? findVisibleItem(panel(), u"transferRow"_s + QString::number(index))
                       : nullptr;
    }
    // Counts from row 0 up to the first one missing, so the indexes must have no gaps. A closed
    // panel gives 0.
    int visibleRows() const {
        int rows = 0;
        while (row(rows))
            ++rows;
        return rows;
    }
    int visibleDividers() const {
        int dividers = 0;
        // Dividers share one object name, so they are counted by walking the items and not looked
        // up by index.
        for (QQuickItem *item : allItems(panel())) {
            if (item->objectName() == u"rowDivider" && isShown(item))
                ++dividers;
        }
        return dividers;
    }
};

// A missing item gives an empty string, so a comparison with real text fails cleanly instead of
// following a null pointer.
QString textOf(QQuickItem *root, const QString &name) {
    QQuickItem *item = findItem(root, name);
    return item ? item->property("text").toString() : QString();
}

} // namespace

// Each case that takes a `download` column runs once per panel, which keeps the two panels to the
// same behaviour.
class TransferPanelsTest : public QObject {
    Q_OBJECT

private slots:
    void badgeOnlyWhileATransferRuns_data() {
        QTest::addColumn<bool>("download");
        QTest::addRow("downloads") << true;
        QTest::addRow("uploads") << false;
    }

    void badgeOnlyWhileATransferRuns() {
        QFETCH(bool, download);
        PanelFixture f(download);
        QVERIFY(f.window);
        // Found by name although it is hidden; a lookup for visible items would give null at this
        // point.
        QQuickItem *badge = findItem(f.button(), u"badge"_s);
        QVERIFY(badge);
        QVERIFY(!badge->isVisible());
        QVERIFY(f.start(u"done.txt"_s, Outcome::Completes));
        QVERIFY(f.start(u"broken.txt"_s, Outcome::Fails));
        // Neither a finished nor a failed transfer may light the badge, only a running one.
        QVERIFY(!badge->isVisible());

        QVERIFY(f.start(u"big.iso"_s, Outcome::Runs));
        QTRY_VERIFY(badge->isVisible());
        // 6 by 6, over the top-trailing corner, 3 points out on each side.
        QCOMPARE(badge->size(), QSizeF(6, 6));
        // The right edge lies 3 past the button's: for a button 30 wide, a badge of 6 sits at x =
        // 27.
        QCOMPARE(badge->x() + badge->width(), f.button()->width() + 3);
        QCOMPARE(badge->y(), -3.0);
    }

    void rowsShowTheirStatus_data() {
        QTest::addColumn<bool>("download");
        QTest::addRow("downloads") << true;
        QTest::addRow("uploads") << false;
    }

    void rowsShowTheirStatus() {
        QFETCH(bool, download);
        PanelFixture f(download);
        QVERIFY(f.window);
        // The order of these starts fixes the rows checked below: 0 completed, 1 failed, 2
        // running.
        QVERIFY(f.start(u"done.txt"_s, Outcome::Completes));
        QVERIFY(f.start(u"broken.txt"_s, Outcome::Fails));
        QVERIFY(f.start(u"big.iso"_s, Outcome::Runs));
        QVERIFY(f.open());
        QTRY_COMPARE(f.visibleRows(), 3);
        QCOMPARE(textOf(f.panel(), u"panelTitle"_s), download ? u"Downloads"_s : u"Uploads"_s);

        QQuickItem *done = f.row(0);
        QCOMPARE(textOf(done, u"rowFilename"_s), u"done.txt"_s);
        QCOMPARE(textOf(done, u"rowStatus"_s), u"Completed"_s);
        QCOMPARE(done->property("icon").toString(), u"checkmark.circle.fill"_s);
        QVERIFY(!isShown(findItem(done, u"rowProgress"_s)));

        QQuickItem *broken = f.row(1);
        // The wording of a transport error comes from elsewhere, so the row is compared with what
        // the manager holds and not with a fixed text.
        const QString message = download ? f.downloads.downloads().at(1).status.message
                                         : f.app.uploads.uploads().at(1).status.message;
        // Without this an empty message would match the empty string that textOf() gives for a
        // missing item.
        QVERIFY(!message.isEmpty());
        QCOMPARE(textOf(broken, u"rowStatus"_s), message);
        QCOMPARE(broken->property("icon").toString(), u"exclamationmark.circle.fill"_s);
        QVERIFY(!isShown(findItem(broken, u"rowProgress"_s)));

        QQuickItem *running = f.row(2);
        if (download) {
            // Nothing received yet, no length announced: the byte count alone, without a bar.
            QCOMPARE(textOf(running, u"rowStatus"_s), transferProgressText(0, -1, 0));
            QCOMPARE(running->property("icon").toString(), u"arrow.down.circle.fill"_s);
            QVERIFY(!isShown(findItem(running, u"rowProgress"_s)));
        } else {
            // Sending has started: none of the file's bytes taken yet, out of its size.
            const qint64 size = f.app.uploads.uploads().at(2).totalBytes;
            QVERIFY(size > 0);
            QCOMPARE(textOf(running, u"rowStatus"_s), transferProgressText(0, size, 0));
            QVERIFY(textOf(running, u"rowStatus"_s).contains(u" of "_s));
            QCOMPARE(running->property("icon").toString(), u"arrow.up.circle.fill"_s);
            QVERIFY(isShown(findItem(running, u"rowProgress"_s)));
        }
        // Dividers between rows, none after the last.
        QCOMPARE(f.visibleDividers(), 2);
    }

    void downloadBarAppearsWithTheFirstBytes() {
        PanelFixture f(true);
        QVERIFY(f.window);
        // 400,000 bytes read as "400 KB", with 1 KB as 1000 bytes; the check on the status text
        // below depends on this size.
        QByteArray body(400000, 'x');
        f.app.server.enqueue(f.endpoint(), Reply::slowBody(body, 4000, 50));
        // Started directly because start() would wait for a final or hanging state, while this
        // test watches the steps in between.
        f.downloads.startDownload(u"slow.bin"_s, QString(), u"T"_s);
        QVERIFY(f.open());
        QTRY_VERIFY(f.row(0));
        // value(0) gives a default entry when the list is still empty, so polling cannot run past
        // its end.
        QTRY_VERIFY(f.downloads.downloads().value(0).downloadedBytes > 0);
        QTRY_VERIFY(isShown(findItem(f.row(0), u"rowProgress"_s)));
        // The announced length from the start, then the rate and the time left once known.
        QTRY_VERIFY(textOf(f.row(0), u"rowStatus"_s).contains(u" of 400\u00a0KB"_s));
        // The rate needs some progress to be measured, so it is waited for. The "left" ending is
        // then checked at once, as it belongs to the same text.
        QTRY_VERIFY_WITH_TIMEOUT(textOf(f.row(0), u"rowStatus"_s).contains(u"/s \u00b7 "_s), 4000);
        QVERIFY2(textOf(f.row(0), u"rowStatus"_s).endsWith(u"\u00a0left"_s),
                 qPrintable(textOf(f.row(0), u"rowStatus"_s)));
    }

    // An upload the user skipped: a grey row that says so, without a bar, gone with "Clear".
    void skippedUploadShowsGreyAndIsCleared() {
        PanelFixture f(false);
        QVERIFY(f.window);
        // The running upload is there to show that "Clear" takes the skipped row and leaves an
        // active one.
        QVERIFY(f.start(u"big.iso"_s, Outcome::Runs));
        // Adds a row without any request, so the fixture's count of started transfers stays right.
        f.app.uploads.appendSkipped(u"kept.txt"_s);
        QVERIFY(f.open());
        QTRY_COMPARE(f.visibleRows(), 2);

        QQuickItem *skipped = f.row(1);
        QCOMPARE(textOf(skipped, u"rowFilename"_s), u"kept.txt"_s);
        QCOMPARE(textOf(skipped, u"rowStatus"_s), u"Skipped"_s);
        QCOMPARE(skipped->property("icon").toString(), u"forward.end.circle.fill"_s);
        QVERIFY(!isShown(findItem(skipped, u"rowProgress"_s)));
        // The theme's secondary label colour, the grey of a waiting row.
        QCOMPARE(skipped->property("color").value<QColor>(),
                 QColor::fromRgbF(235 / 255.0, 235 / 255.0, 245 / 255.0, 0.6));

        click(findVisibleItem(f.panel(), u"clearButton"_s));
        QTRY_COMPARE(f.visibleRows(), 1);
        QCOMPARE(textOf(f.row(0), u"rowFilename"_s), u"big.iso"_s);
    }

    void clearAndRemove_data() {
        QTest::addColumn<bool>("download");
        QTest::addRow("downloads") << true;
        QTest::addRow("uploads") << false;
    }

    void clearAndRemove() {
        QFETCH(bool, download);
        PanelFixture f(download);
        QVERIFY(f.window);
        // The running transfer sits between two finished ones, so "Clear" has to pick rows by
        // state and not just cut from one end. Starting b.txt also shows that a hanging transfer
        // does not hold up the next.
        QVERIFY(f.start(u"a.txt"_s, Outcome::Completes));
        QVERIFY(f.start(u"big.iso"_s, Outcome::Runs));
        QVERIFY(f.start(u"b.txt"_s, Outcome::Completes));
        QVERIFY(f.open());
        QTRY_COMPARE(f.visibleRows(), 3);

        QQuickItem *clear = findVisibleItem(f.panel(), u"clearButton"_s);
        QVERIFY(clear);
        click(clear);
        QTRY_COMPARE(f.visibleRows(), 1);
        QCOMPARE(textOf(f.row(0), u"rowFilename"_s), u"big.iso"_s);
        // One row needs no divider, so the former last row must not keep one from before.
        QTRY_COMPARE(f.visibleDividers(), 0);
        // The button stays as long as there is a row, even if that row is still running and cannot
        // be cleared.
        QVERIFY(findVisibleItem(f.panel(), u"clearButton"_s));

        // Removing works on a running row too, which "Clear" has just left alone.
        click(findItem(f.row(0), u"rowRemove"_s));
        QTRY_COMPARE(f.count(), 0);
        // With the last row gone, the empty state takes the place of the list.
        QTRY_VERIFY(findVisibleItem(f.panel(), u"emptyState"_s));
        QCOMPARE(textOf(f.panel(), u"emptyText"_s), download ? u"No downloads"_s : u"No uploads"_s);
        QVERIFY(!findVisibleItem(f.panel(), u"clearButton"_s));
        // Hidden, not stopped: the badge still tells that it runs.
        QVERIFY(!findItem(f.button(), u"badge"_s)->isVisible());
    }

    void panelFromTheKeyboard_data() {
        QTest::addColumn<bool>("download");
        QTest::addRow("downloads") << true;
        QTest::addRow("uploads") << false;
    }

    // Without a pointer: Space opens the panel from its button, Tab goes through the panel's
    // commands in reading order and round again without leaving it, Shift+Tab goes back, each
    // stop shows the focus ring, Space and Enter work the one the keyboard is on, and Escape
    // closes the panel.
    void panelFromTheKeyboard() {
        QFETCH(bool, download);
        PanelFixture f(download);
        QVERIFY(f.window);
        QVERIFY(f.start(u"a.txt"_s, Outcome::Completes));
        QVERIFY(f.start(u"big.iso"_s, Outcome::Runs));
        QVERIFY(f.start(u"b.txt"_s, Outcome::Completes));
        // Key events go to the focus item of an active window, so activation has to be complete
        // before the first key.
        f.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(f.window));
        // The reason tells the button that focus came from the keyboard, as it would for a user
        // who got there with Tab.
        f.button()->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(f.window, Qt::Key_Space);
        QTRY_VERIFY(f.panel());
        QTRY_COMPARE(f.visibleRows(), 3);

        // Only the running row has a cancel stop; the completed ones offer just their remove
        // button. That makes five stops for three rows.
        const QStringList forward{u"clearButton"_s, u"transferRow0/rowRemove"_s,
                                  u"transferRow1/rowCancel"_s, u"transferRow1/rowRemove"_s,
                                  u"transferRow2/rowRemove"_s};
        QCOMPARE(tabChain(f.window, false), forward);
        QStringList backward = forward;
        std::reverse(backward.begin(), backward.end());
        // Focus has come round to the first stop. Shift+Tab from there meets the last stop first,
        // which is why the expected way back is the whole list reversed.
        QCOMPARE(focusStop(f.window), u"clearButton"_s);
        QCOMPARE(tabChain(f.window, true), backward);
        // As many Tabs as there are stops visit each one once, wherever the round begins.
        for (int i = 0; i < forward.size(); ++i) {
            QTest::keyClick(f.window, Qt::Key_Tab);
            const QQuickItem *ring =
                f.window->activeFocusItem()->findChild<QQuickItem *>(u"focusRing"_s);
            QVERIFY2(ring && ring->isVisible(), qPrintable(focusStop(f.window)));
        }

        // Presses Tab until focus is on `stop`, and not at all if it is there already. Ten presses
        // go twice round the five stops, so a missing stop gives false instead of an endless loop.
        const auto tabTo = [&](const QString &stop) {
            for (int i = 0; i < 10 && focusStop(f.window) != stop; ++i)
                QTest::keyClick(f.window, Qt::Key_Tab);
            return focusStop(f.window) == stop;
        };
        // Space stops the running transfer; its row stays, without its cancel button.
        QVERIFY(tabTo(u"transferRow1/rowCancel"_s));
        QTest::keyClick(f.window, Qt::Key_Space);
        QTRY_VERIFY(!f.row(1)->property("canCancel").toBool());
        // Cancelling ends the transfer but does not take its entry from the list.
        QCOMPARE(f.count(), 3);
        // Enter removes the row the keyboard is in.
        QVERIFY(tabTo(u"transferRow0/rowRemove"_s));
        QTest::keyClick(f.window, Qt::Key_Return);
        QTRY_COMPARE(f.count(), 2);
        // With a.txt gone the rows move up, so big.iso is now row 0.
        QCOMPARE(textOf(f.row(0), u"rowFilename"_s), u"big.iso"_s);
        QVERIFY(tabTo(u"clearButton"_s));
        QTest::keyClick(f.window, Qt::Key_Return);
        // The cancelled transfer counts as ended, so "Clear" takes it together with b.txt.
        QTRY_COMPARE(f.count(), 0);

        // Sent when the list is empty, so Escape has to work without any row to hold the focus.
        QTest::keyClick(f.window, Qt::Key_Escape);
        QTRY_VERIFY(!f.panel());
    }

    void panelOpensAndClosesFromItsButton() {
        PanelFixture f(true);
        QVERIFY(f.window);
        QVERIFY(f.open());
        // The button's own state is checked next to the panel's, since the two could drift apart
        // when the panel is closed by other means.
        QCOMPARE(f.button()->property("isShowing").toBool(), true);
        QVERIFY(findVisibleItem(f.panel(), u"emptyState"_s));
        // The button closes what it opened; a click elsewhere closes it too.
        click(f.button());
        QTRY_VERIFY(!f.panel());
        QCOMPARE(f.button()->property("isShowing").toBool(), false);
        QVERIFY(f.open());
        // A point 5 in from the left edge and 5 up from the bottom. It must stay clear of the
        // panel, or the click would not count as outside.
        QTest::mouseClick(f.window, Qt::LeftButton, {}, QPoint(5, f.window->height() - 5));
        QTRY_VERIFY(!f.panel());
        QCOMPARE(f.button()->property("isShowing").toBool(), false);
    }
};

QTEST_MAIN(TransferPanelsTest)
#include "tst_transferpanels.moc"

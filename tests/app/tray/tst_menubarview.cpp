// SPDX-License-Identifier: Apache-2.0
// The tray panel's content in a real window against a loopback service: what it shows for each
// session state, the storage bar's tint, drops into the drive's root, the upload rows and the
// two commands.
#include "AppHarness.h"
#include "MenuBarState.h"

#include "model/DisplayText.h"

#include <QDropEvent>
#include <QFile>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include "JsonText.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace quorvel::tray;
using namespace Qt::StringLiterals;

namespace {

const QString kToken = u"tok-panel"_s;

// The panel over a harness of its own, in a window of its own.
struct Panel {
    explicit Panel(bool signedIn)
        : app(signedIn ? std::optional<QString>(kToken) : std::nullopt) {
        state = std::make_unique<MenuBarState>(&app.auth, &app.uploads);
    }

    bool show() {
        window = app.openView(u"qrc:/Quorvel/Tray/MenuBarView.qml"_s,
                              {{u"state"_s, QVariant::fromValue(state.get())}});
        if (!window)
            return false;
        view = findItem(window, u"menuBarView"_s);
        // The panel has the fixed width the tray window gives it.
        view->setWidth(280);
        return true;
    }
    bool shows(const QString &name) const { return isShown(findItem(view, name)); }

    // A drop of `urls` on the drop area, as the platform delivers one from a file manager.
    bool drop(const QList<QUrl> &urls) { return dropUrlsOn(findItem(view, u"dropZone"_s), urls); }

    QString localFile(const QString &name) {
        QFile file(app.dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(name.toUtf8());
        return file.fileName();
    }

    QList<RecordedRequest> uploadRequests() const {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : app.server.requests()) {
            if (request.path == "/api/upload.php")
                found.append(request);
        }
        return found;
    }

    // Made before and gone after the harness, so that the view never outlives it.
    std::unique_ptr<MenuBarState> state;
    AppHarness app;
    QQuickWindow *window = nullptr;
    QQuickItem *view = nullptr;
};

// Delegates are children in the item tree only, not in the object tree.
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> found;
    if (root->objectName() == name)
        found.append(root);
    for (QQuickItem *child : root->childItems())
        found.append(itemsNamed(child, name));
    return found;
}

Reply uploaded() {
    return Reply::envelope(J("{'status':true,'data':'ok'}"), AppHarness::kOffset);
}

// The root as a drop from the panel sees it before sending: none of the dropped names taken.
Reply rootListing() {
    return Reply::envelope(J("{'status':true,'data':{'files':[{'filename':'other.txt',"
                             "'filesize':1,'modified':2,'shared':false,'isfolder':false}]}}"),
                           AppHarness::kOffset);
}

} // namespace

class MenuBarViewTest : public QObject {
    Q_OBJECT

private slots:
    void showsWhatTheSessionHolds_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("signsOut");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("storage");

        QTest::addRow("signed in, no listing yet") << true << false << false << false << false;
        QTest::addRow("signed in, after a listing") << true << true << false << false << true;
        // logout() keeps the figures, so the panel goes on showing them, marked offline.
        QTest::addRow("signed out after a listing") << true << true << true << true << true;
        QTest::addRow("signed out before any listing") << true << false << true << true << false;
        QTest::addRow("never signed in") << false << false << false << true << false;
    }

    void showsWhatTheSessionHolds() {
        QFETCH(bool, signedIn);
        QFETCH(bool, listed);
        QFETCH(bool, signsOut);
        QFETCH(bool, offline);
        QFETCH(bool, storage);
        Panel panel(signedIn);
        if (listed)
            panel.app.auth.setStorage({1'500'000, 8'500'000});
        if (signsOut)
            panel.app.auth.logout();
        QVERIFY(panel.show());

        QCOMPARE(panel.shows(u"offlineLabel"_s), offline);
        QCOMPARE(panel.shows(u"storageSection"_s), storage);
        QCOMPARE(panel.shows(u"dropZone"_s), storage);
        QCOMPARE(panel.shows(u"notLoggedIn"_s), !storage);
        QVERIFY(panel.shows(u"openCommand"_s));
        QVERIFY(panel.shows(u"quitCommand"_s));
    }

    void followsTheSessionWhileOpen() {
        Panel panel(true);
        QVERIFY(panel.show());
        QVERIFY(panel.shows(u"notLoggedIn"_s));

        panel.app.auth.setStorage({10, 90});
        QTRY_VERIFY(panel.shows(u"storageSection"_s));
        QVERIFY(!panel.shows(u"notLoggedIn"_s));
        QVERIFY(!panel.shows(u"offlineLabel"_s));

        panel.app.auth.logout();
        QTRY_VERIFY(panel.shows(u"offlineLabel"_s));
        QVERIFY(panel.shows(u"storageSection"_s));

        panel.app.auth.login(kToken);
        QTRY_VERIFY(!panel.shows(u"offlineLabel"_s));
    }

    void storageBarTintAndText_data() {
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("remaining");
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<double>("ratio");

        // The dark look's accent, orange and red (Theme), as the tests run in it.
        const QColor accent(u"#0a6cdf"_s);
        const QColor orange(u"#ff9f0a"_s);
        const QColor red(u"#ff6961"_s);
        QTest::addRow("exactly 0.9 is still orange") << qint64(90) << qint64(10) << orange << 0.9;
        QTest::addRow("above 0.9 is red") << qint64(91) << qint64(9) << red << 0.91;
        QTest::addRow("exactly 0.75 is the accent") << qint64(75) << qint64(25) << accent << 0.75;
        QTest::addRow("above 0.75 is orange") << qint64(76) << qint64(24) << orange << 0.76;
        QTest::addRow("nothing at all") << qint64(0) << qint64(0) << accent << 0.0;
        // The sum overflows 32 bits; summed in 32 it would turn negative and the bar red.
        QTest::addRow("terabytes")
            << qint64(3'000'000'000'000) << qint64(1'000'000'000'000) << accent << 0.75;
        QTest::addRow("full") << qint64(5'000'000'000) << qint64(0) << red << 1.0;
    }

    void storageBarTintAndText() {
        QFETCH(qint64, used);
        QFETCH(qint64, remaining);
        QFETCH(QColor, tint);
        QFETCH(double, ratio);
        Panel panel(true);
        panel.app.auth.setStorage({used, remaining});
        QVERIFY(panel.show());

        auto *bar = findItem(panel.view, u"usageBar"_s);
        QVERIFY(qFuzzyCompare(1 + bar->property("value").toDouble(), 1 + ratio));
        QCOMPARE(findItem(panel.view, u"usageFill"_s)->property("color").value<QColor>(), tint);
        QCOMPARE(findItem(panel.view, u"usageText"_s)->property("text").toString(),
                 byteCountText(used) + u" / "_s + byteCountText(used + remaining));
    }

    void dropWhileSignedInUploadsEachFileIntoTheRoot() {
        Panel panel(true);
        panel.app.server.setRoute("/api/upload.php", uploaded());
        panel.app.server.setRoute("/api/viewAll.php", rootListing());
        panel.app.auth.setStorage({1, 99});
        QVERIFY(panel.show());
        const QList<QUrl> urls = {QUrl::fromLocalFile(panel.localFile(u"b first.txt"_s)),
                                  QUrl::fromLocalFile(panel.localFile(u"a second.txt"_s)),
                                  QUrl::fromLocalFile(panel.localFile(u"c third.txt"_s))};

        QVERIFY(panel.drop(urls));

        QTRY_COMPARE(panel.app.uploads.uploads().size(), qsizetype(3));
        QStringList started;
        for (const UploadTask &task : panel.app.uploads.uploads())
            started.append(task.filename);
        QCOMPARE(started, (QStringList{u"b first.txt"_s, u"a second.txt"_s, u"c third.txt"_s}));
        QTRY_COMPARE(panel.uploadRequests().size(), 3);
        for (const RecordedRequest &request : panel.uploadRequests()) {
            QVERIFY(request.body.contains("name=\"token\"\r\n\r\n" + kToken.toUtf8() + "\r\n"));
            QVERIFY2(request.body.contains("name=\"dir\"\r\n\r\n\r\n"), "not the root");
        }
        // The root is listed once, before anything is sent, to see which names are taken; an
        // upload from the panel lists no folder afterwards: such a listing would come within
        // this spell.
        QTest::qWait(100);
        const QList<RecordedRequest> requests = panel.app.server.requests();
        QCOMPARE(requests.size(), 4);
        QCOMPARE(requests.first().path, QByteArray("/api/viewAll.php"));
        QVERIFY(requests.first().body.contains("dir=&") || requests.first().body.endsWith("dir="));
        for (const RecordedRequest &request : requests.mid(1))
            QVERIFY2(request.path == "/api/upload.php", request.path.constData());
    }

    void dropWithoutATokenStartsNothingYetIsAccepted() {
        Panel panel(true);
        panel.app.auth.setStorage({1, 99});
        panel.app.auth.logout();
        QVERIFY(panel.show());

        QVERIFY(panel.drop({QUrl::fromLocalFile(panel.localFile(u"kept.txt"_s))}));

        // Signed out, the drop starts nothing: a row or request would show within this spell.
        QTest::qWait(100);
        QCOMPARE(panel.app.uploads.uploads().size(), qsizetype(0));
        QCOMPARE(panel.app.server.requests().size(), 0);
    }

    void uploadRowsWithDividersBetweenAndTheirRemove() {
        Panel panel(true);
        panel.app.server.setRoute("/api/upload.php", uploaded());
        panel.app.server.setRoute("/api/viewAll.php", rootListing());
        panel.app.auth.setStorage({1, 99});
        QVERIFY(panel.show());
        QVERIFY(!panel.shows(u"panelUploads"_s));

        QVERIFY(panel.drop({QUrl::fromLocalFile(panel.localFile(u"one.txt"_s)),
                            QUrl::fromLocalFile(panel.localFile(u"two.txt"_s))}));
        QTRY_VERIFY(panel.shows(u"panelUpload1"_s));
        QTRY_COMPARE(findItem(panel.view, u"panelUpload1"_s)->property("statusLabel").toString(),
                     u"Completed"_s);
        QCOMPARE(findItem(panel.view, u"panelUpload0"_s)->property("filename").toString(),
                 u"one.txt"_s);

        // Exactly one divider: between the rows, none under the last.
        const auto dividers = [&] {
            int shown = 0;
            for (QQuickItem *item : itemsNamed(panel.view, u"panelUploadDivider"_s))
                shown += isShown(item) ? 1 : 0;
            return shown;
        };
        QCOMPARE(dividers(), 1);

        click(findItem(findItem(panel.view, u"panelUpload0"_s), u"rowRemove"_s));
        QTRY_COMPARE(panel.app.uploads.uploads().size(), qsizetype(1));
        QCOMPARE(panel.app.uploads.uploads().first().filename, u"two.txt"_s);
        QTRY_COMPARE(findItem(panel.view, u"panelUpload0"_s)->property("filename").toString(),
                     u"two.txt"_s);
        QCOMPARE(dividers(), 0);
    }

    // Without a pointer: Tab goes through the upload rows' buttons, then the commands, in reading
    // order and round again, Shift+Tab goes back, each stop shows the focus ring, and Space or
    // Enter works the one the keyboard is on, the question "Quit" asks included.
    void commandsFromTheKeyboard() {
        Panel panel(true);
        panel.app.auth.setStorage({1, 99});
        panel.app.startSampleUploads({u"one.txt"_s, u"two.txt"_s, u"three.txt"_s}, 2000);
        int active = 1;
        panel.state->setTransferGuard([&] { return active; }, [&] { active = 0; });
        QVERIFY(panel.show());
        QSignalSpy opened(panel.state.get(), &MenuBarState::openRequested);
        QSignalSpy quit(&panel.app.engine, &QQmlEngine::quit);
        QQuickWindow *window = panel.window;
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_VERIFY(panel.shows(u"panelUpload2"_s));
        // The finished upload's row has put its cancel button away.
        QTRY_VERIFY(!isShown(findItem(findItem(panel.view, u"panelUpload0"_s), u"rowCancel"_s)));

        const QStringList forward{u"panelUpload0/rowRemove"_s,
                                  u"panelUpload1/rowRemove"_s,
                                  u"panelUpload2/rowCancel"_s,
                                  u"panelUpload2/rowRemove"_s,
                                  u"openCommand"_s,
                                  u"quitCommand"_s};
        QCOMPARE(tabChain(window, false), forward);
        QStringList backward = forward;
        std::reverse(backward.begin(), backward.end());
        QCOMPARE(tabChain(window, true), backward);
        for (int i = 0; i < forward.size(); ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            const QQuickItem *ring =
                window->activeFocusItem()->findChild<QQuickItem *>(u"focusRing"_s);
            QVERIFY2(ring && ring->isVisible(), qPrintable(focusStop(window)));
        }

        const auto tabTo = [&](const QString &stop) {
            for (int i = 0; i < 12 && focusStop(window) != stop; ++i)
                QTest::keyClick(window, Qt::Key_Tab);
            return focusStop(window) == stop;
        };
        QVERIFY(tabTo(u"openCommand"_s));
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(opened.size(), 1);
        QVERIFY(tabTo(u"panelUpload0/rowRemove"_s));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(panel.app.uploads.count(), 2);

        // "Quit" with an upload running asks; its answers are the next stops.
        QVERIFY(tabTo(u"quitCommand"_s));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(panel.shows(u"quitConfirmation"_s));
        QCOMPARE(tabChain(window, false).mid(0, 2),
                 (QStringList{u"keepRunningCommand"_s, u"stopAndQuitCommand"_s}));
        QVERIFY(tabTo(u"keepRunningCommand"_s));
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(!panel.shows(u"quitConfirmation"_s));
        QCOMPARE(quit.size(), 0);
        QCOMPARE(active, 1);
    }

    void quitEndsTheApplication() {
        Panel panel(true);
        QVERIFY(panel.show());
        QSignalSpy quit(&panel.app.engine, &QQmlEngine::quit);

        click(findItem(panel.view, u"quitCommand"_s));

        QCOMPARE(quit.size(), 1);
    }

    void quitWithTransfersRunningAsksFirst_data() {
        QTest::addColumn<QString>("answer");
        QTest::addRow("stop and quit") << u"stopAndQuitCommand"_s;
        QTest::addRow("keep running") << u"keepRunningCommand"_s;
    }

    void quitWithTransfersRunningAsksFirst() {
        QFETCH(QString, answer);
        Panel panel(true);
        int active = 2;
        panel.state->setTransferGuard([&] { return active; }, [&] { active = 0; });
        QVERIFY(panel.show());
        QSignalSpy quit(&panel.app.engine, &QQmlEngine::quit);
        QQuickItem *question = findItem(panel.view, u"quitConfirmation"_s);
        QVERIFY(question && !question->isVisible());

        click(findItem(panel.view, u"quitCommand"_s));
        QCOMPARE(quit.size(), 0);
        QTRY_VERIFY(question->isVisible());

        click(findItem(panel.view, answer));
        const bool stops = answer == u"stopAndQuitCommand"_s;
        QCOMPARE(quit.size(), stops ? 1 : 0);
        QCOMPARE(active, stops ? 0 : 2);
        QTRY_VERIFY(!question->isVisible());
    }
};

QTEST_MAIN(MenuBarViewTest)
#include "tst_menubarview.moc"

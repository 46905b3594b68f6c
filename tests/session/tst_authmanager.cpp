// SPDX-License-Identifier: Apache-2.0
#include "session/AuthManager.h"
#include "session/FileTokenStore.h"

#include "LogCapture.h"
#include "ScriptedTokenStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// Records the session's notifications in the order they arrive, with the state each one saw.
struct NotificationLog {
    QStringList events;

    // The lambdas hold the address of this log and have no context object, so the connections last
    // as long as the session. The log must stay where it was built, and the session must not emit
    // once the log is gone.
    explicit NotificationLog(AuthManager &auth) {
        QObject::connect(&auth, &AuthManager::tokenChanged, [this, &auth]() {
            events << u"token"_s;
            check(auth);
        });
        QObject::connect(&auth, &AuthManager::isAuthenticatedChanged, [this, &auth]() {
            events << u"isAuthenticated"_s;
            check(auth);
        });
    }

    // Observers must never see a token without a signed-in state, or the reverse.
    void check(const AuthManager &auth) {
        // A mismatch becomes an extra entry instead of an assertion, so it shows up in the
        // caller's list comparison: a token signal sent while the two disagree gives {"token",
        // "inconsistent"}, which matches no expected list.
        if (auth.isAuthenticated() != auth.hasToken())
            events << u"inconsistent"_s;
    }

    QStringList take() { return std::exchange(events, {}); }
};

} // namespace

class AuthManagerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_config;

    // The path stays the same for the length of one test, which is what makes a second start() a
    // restart over the same stored token.
    QString tokenPath() const { return m_config->filePath(u"quorvel/session-token"_s); }

    // A session as the application would start it, over the test's own token file.
    std::unique_ptr<AuthManager> start() {
        // In `auth = start()` the new session is built and has read the file before the old one is
        // destroyed. Tests that restart therefore first poll storedToken() until the old session's
        // write has landed; otherwise the new one could read the earlier contents.
        auto auth = std::make_unique<AuthManager>(std::make_unique<FileTokenStore>(tokenPath()));
        if (!auth->waitForReady(std::chrono::seconds(5)))
            qWarning("the session never became ready");
        return auth;
    }

    // Reads the file through a separate store, past the session under test. An error becomes the
    // text "<unreadable>", so a broken file cannot pass for "nothing stored", which is an empty
    // optional.
    std::optional<QString> storedToken() const {
        const TokenRead read = FileTokenStore(tokenPath()).readNow();
        return read ? *read : std::optional<QString>(u"<unreadable>"_s);
    }

private slots:
    void init() {
        // Qt Test calls init() before each test function and again for each data row, so no row
        // sees a token left by another. Replacing the pointer also deletes the previous folder.
        m_config = std::make_unique<QTemporaryDir>();
        QVERIFY(m_config->isValid());
    }

    void startsFromTheStoredText_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addRow("nothing stored") << std::optional<QString>();
        // An empty text is a stored token, unlike the row above: it must start a signed-in
        // session.
        QTest::addRow("empty text") << std::optional<QString>(u""_s);
        QTest::addRow("a token") << std::optional<QString>(u"abc123"_s);
    }

    void startsFromTheStoredText() {
        QFETCH(std::optional<QString>, stored);
        if (stored)
            QVERIFY(FileTokenStore(tokenPath()).writeNow(*stored));

        AuthManager auth(std::make_unique<FileTokenStore>(tokenPath()));
        // Construction alone must not finish the read. The log and the spy below are attached
        // before the event loop runs, so they catch the signals that the stored token sets off.
        QCOMPARE(auth.isReady(), false);
        QCOMPARE(auth.isAuthenticated(), false);
        NotificationLog log(auth);
        QSignalSpy ready(&auth, &AuthManager::readyChanged);
        QVERIFY(ready.wait(5000));

        QCOMPARE(auth.isAuthenticated(), stored.has_value());
        QCOMPARE(auth.hasToken(), stored.has_value());
        // Null and empty differ here: with nothing stored token() is null, while the "empty text"
        // row needs a token that is empty but not null.
        QCOMPARE(auth.token().isNull(), !stored.has_value());
        if (stored)
            QCOMPARE(auth.token(), *stored);
        // Starting with nothing stored changes neither property, so becoming ready must not emit
        // either signal.
        const QStringList expected =
            stored ? QStringList{u"token"_s, u"isAuthenticated"_s} : QStringList{};
        QCOMPARE(log.take(), expected);
        // What QML reads goes through the properties.
        QCOMPARE(auth.property("isAuthenticated").toBool(), stored.has_value());
        QCOMPARE(auth.property("hasToken").toBool(), stored.has_value());
        QCOMPARE(auth.property("token").toString().isNull(), !stored.has_value());
    }

    void secondLoginReplacesTheFirstInMemoryAndInTheStore() {
        auto auth = start();
        auth->login(u"first"_s);
        // There is no wait between the two logins, so their writes may overlap; the file must
        // still end up with the later token.
        auth->login(u"second"_s);
        QCOMPARE(auth->token(), u"second"_s);
        QTRY_COMPARE(storedToken(), std::optional<QString>(u"second"_s));

        auth = start();
        QVERIFY(auth->isAuthenticated());
        QCOMPARE(auth->token(), u"second"_s);
    }

    void logoutThenRestartStartsSignedOut() {
        QVERIFY(FileTokenStore(tokenPath()).writeNow(u"abc"_s));
        auto auth = start();
        QVERIFY(auth->isAuthenticated());
        auth->logout();
        QVERIFY(!auth->isAuthenticated());
        QVERIFY(auth->token().isNull());
        // Waits until the removal has reached the disk, because the restart below would otherwise
        // find "abc" again.
        QTRY_COMPARE(storedToken(), std::optional<QString>());

        auth = start();
        QVERIFY(!auth->isAuthenticated());
        QVERIFY(!auth->hasToken());
    }

    void emptyTokenLoginSurvivesARestart() {
        auto auth = start();
        auth->login(u""_s);
        QVERIFY(auth->isAuthenticated());
        // Storing "" must leave a file behind; treating an empty token as "nothing to store" would
        // give an empty optional here and a signed-out restart.
        QTRY_COMPARE(storedToken(), std::optional<QString>(u""_s));
        auth = start();
        QVERIFY(auth->isAuthenticated());
        QCOMPARE(auth->token(), u""_s);
    }

    void storageSurvivesLogoutButNotARestart() {
        auto auth = start();
        auth->login(u"t"_s);
        QSignalSpy changed(auth.get(), &AuthManager::storageChanged);
        auth->setStorage({1200, 8800});
        // Setting equal figures again must stay silent, so the count below is 1 and not 2.
        auth->setStorage({1200, 8800});
        QCOMPARE(changed.size(), 1);
        auth->logout();
        QCOMPARE(auth->storage(), std::optional<StorageInfo>(StorageInfo{1200, 8800}));
        QCOMPARE(auth->property("hasStorage").toBool(), true);
        QCOMPARE(auth->property("storageUsed").toLongLong(), 1200);
        QCOMPARE(auth->property("storageRemaining").toLongLong(), 8800);
        // Still 1: logout neither drops the figures nor announces them again.
        QCOMPARE(changed.size(), 1);

        auth = start();
        QVERIFY(!auth->hasStorage());
    }

    // The first column names an action that the test function turns into calls; a new row needs a
    // matching branch there, since an unknown name falls through to logout().
    void tokenIsNotifiedBeforeIsAuthenticated_data() {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QStringList>("expected");
        const QStringList both{u"token"_s, u"isAuthenticated"_s};
        QTest::addRow("login while signed out") << u"login"_s << both;
        QTest::addRow("renewal") << u"renew"_s << QStringList{u"token"_s};
        QTest::addRow("same token again") << u"same"_s << QStringList{};
        QTest::addRow("logout") << u"logout"_s << both;
        QTest::addRow("logout while signed out") << u"logout twice"_s << QStringList{};
    }

    void tokenIsNotifiedBeforeIsAuthenticated() {
        QFETCH(QString, write);
        QFETCH(QStringList, expected);
        auto auth = start();
        // Rows other than "login" start signed in with "old", which is why "same" logs in with
        // "old" again and expects no signal.
        if (write != u"login"_s)
            auth->login(u"old"_s);
        if (write == u"logout twice"_s)
            auth->logout();

        // Attached after the setup calls, so their signals are not counted.
        NotificationLog log(*auth);
        if (write == u"login"_s)
            auth->login(u"fresh"_s);
        else if (write == u"renew"_s)
            auth->renewToken(u"renewed"_s);
        else if (write == u"same"_s)
            auth->login(u"old"_s);
        else
            auth->logout();
        // Compared without running the event loop, so the signals have to be emitted inside the
        // call itself.
        QCOMPARE(log.take(), expected);
    }

    void renewalIsStoredLikeALogin() {
        auto auth = start();
        auth->login(u"old"_s);
        auth->renewToken(u"renewed"_s);
        QTRY_COMPARE(storedToken(), std::optional<QString>(u"renewed"_s));
        QVERIFY(auth->isAuthenticated());
    }

    // The user may sign in on the login screen while a slow keychain is still being read; the
    // late answer must not bring back the old session.
    void signInBeforeTheStoredTokenArrivesWins_data() {
        QTest::addColumn<bool>("logoutInstead");
        QTest::addRow("login") << false;
        QTest::addRow("logout") << true;
    }

    void signInBeforeTheStoredTokenArrivesWins() {
        QFETCH(bool, logoutInstead);
        auto store = std::make_unique<ScriptedTokenStore>();
        store->value = u"stale"_s;
        store->holdAnswers = true;
        // The session takes ownership of the store; this pointer stays usable because the session
        // outlives its last use.
        ScriptedTokenStore *scripted = store.get();
        AuthManager auth(std::move(store));
        // The stored "stale" is still held back at this point, so the user's action comes before
        // the answer to the initial read.
        if (logoutInstead)
            auth.logout();
        else
            auth.login(u"fresh"_s);
        QSignalSpy ready(&auth, &AuthManager::readyChanged);
        scripted->release();
        // wait() counts signals emitted after it is called, so the session must become ready from
        // the event loop and not within release().
        QVERIFY(ready.wait(5000));
        if (logoutInstead) {
            QVERIFY(!auth.isAuthenticated());
            QVERIFY(!auth.hasToken());
        } else {
            QCOMPARE(auth.token(), u"fresh"_s);
        }
        // One read plus one write or remove: the late answer must not cause a further store
        // operation.
        QCOMPARE(scripted->calls.size(), 2);
        QCOMPARE(scripted->calls.constFirst(), u"read"_s);
    }

    void unreadableStoreStartsSignedOutAndSaysSo() {
        auto store = std::make_unique<ScriptedTokenStore>();
        store->failing = true;
        LogCapture capture;
        AuthManager auth(std::move(store));
        QVERIFY(auth.waitForReady(std::chrono::seconds(5)));
        QVERIFY(!auth.isAuthenticated());
        // A failing store still makes the session ready, and its single warning separates this
        // start from one with nothing stored.
        QCOMPARE(capture.warnings().size(), 1);
    }

    void failedWriteIsLoggedWithoutTheToken() {
        auto store = std::make_unique<ScriptedTokenStore>();
        ScriptedTokenStore *scripted = store.get();
        AuthManager auth(std::move(store));
        QVERIFY(auth.waitForReady(std::chrono::seconds(5)));
        // Set after the session is ready, so the initial read succeeds and the one warning below
        // belongs to the write.
        scripted->failing = true;
        LogCapture capture;
        auth.login(u"needle-51d2"_s);
        QVERIFY(auth.isAuthenticated()); // the session does not wait for the store
        QTRY_COMPARE(capture.warnings().size(), 1);
        QVERIFY(!capture.anyContains(u"needle-51d2"_s));
    }

    void waitForReadyGivesUpAfterItsTimeout() {
        auto store = std::make_unique<ScriptedTokenStore>();
        store->holdAnswers = true;
        AuthManager auth(std::move(store));
        QElapsedTimer timer;
        timer.start();
        // The held read is never released, so waiting can end only by timeout. The bound below is
        // far above 100 ms to allow for a slow machine, yet well short of a hang.
        QVERIFY(!auth.waitForReady(std::chrono::milliseconds(100)));
        QVERIFY(timer.elapsed() < 2000);
    }
};

QTEST_GUILESS_MAIN(AuthManagerTest)
#include "tst_authmanager.moc"

// SPDX-License-Identifier: Apache-2.0
#include "session/AuthManager.h"
#include "session/FallbackTokenStore.h"
#include "session/KeychainTokenStore.h"

#include "LogCapture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

// The real QtKeychain over a session bus address that leads nowhere, as on a machine with
// libsecret installed but no Secret Service running. QtKeychain 0.13 reports that as OtherError,
// not as NoBackendAvailable, so only a fallback that takes any failure keeps the session.
class KeychainUnreachableTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;

    // The path must match where the default store puts its file once XDG_CONFIG_HOME points at
    // m_config, since the tests look for the fallback file here.
    QString tokenPath() const { return m_config.filePath(u"quorvel/session-token"_s); }

    // Stands in for one run of the application: each call builds a new store and a new
    // AuthManager, so whatever a later call knows of the session came from storage. A time-out is
    // only logged, and the object is returned either way, so readiness is for the caller to check.
    std::unique_ptr<AuthManager> start() {
        auto auth = std::make_unique<AuthManager>(makeDefaultTokenStore());
        if (!auth->waitForReady(std::chrono::seconds(5)))
            qWarning("the session never became ready");
        return auth;
    }

private slots:
    void initTestCase() {
        // Before anything in the process has opened the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvel-test-bus");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        // A value inherited from the caller's environment could select another store and bypass
        // the keychain path.
        qunsetenv("QUORVEL_TOKEN_STORE");
        QVERIFY(m_config.isValid());
    }

    // Runs before each test function and each data row, so a token left by one cannot sign the
    // next one in.
    void init() { QFile::remove(tokenPath()); }

    void everyKeychainOperationFailsFast_data() {
        QTest::addColumn<QString>("operation");
        QTest::addRow("read") << u"read"_s;
        QTest::addRow("write") << u"write"_s;
        QTest::addRow("remove") << u"remove"_s;
    }

    void everyKeychainOperationFailsFast() {
        QFETCH(QString, operation);
        KeychainTokenStore keychain;
        std::optional<TokenStoreError> failure;
        // Kept apart from failure, so that a callback reporting success is told from a callback
        // that never came.
        bool answered = false;
        QElapsedTimer timer;
        timer.start();
        if (operation == u"read"_s) {
            keychain.read(this, [&](TokenRead r) {
                answered = true;
                if (!r)
                    failure = r.error();
            });
        } else {
            // Write and remove both report a TokenWrite, so they share a callback; read reports a
            // TokenRead and needs its own.
            auto done = [&](TokenWrite w) {
                answered = true;
                if (!w)
                    failure = w.error();
            };
            if (operation == u"write"_s)
                keychain.write(u"needle-0b7e"_s, this, done);
            else
                keychain.remove(this, done);
        }
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        QVERIFY(failure);
        // Unavailable, not TimedOut: the dead bus address has to be reported as a failure in its
        // own right, and the elapsed check below confirms that the time-out was not what ended the
        // wait.
        QCOMPARE(failure->kind, TokenStoreError::Kind::Unavailable);
        QVERIFY(!failure->description.contains(u"needle-0b7e"_s));
        QVERIFY2(timer.elapsed() < KeychainTokenStore::kDefaultTimeout.count(),
                 qPrintable(u"took %1 ms"_s.arg(timer.elapsed())));
    }

    void sessionFallsBackToTheOwnerOnlyFile() {
        LogCapture capture;
        QElapsedTimer timer;
        timer.start();
        auto auth = start();
        QVERIFY(auth->isReady());
        QVERIFY(!auth->isAuthenticated());
        auth->login(u"needle-4a19"_s);
        // The write finishes after login() returns, so the file is polled for.
        QTRY_VERIFY(QFile::exists(tokenPath()));
        QVERIFY(timer.elapsed() < KeychainTokenStore::kDefaultTimeout.count());

        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(tokenPath()).constData(), &info), 0);
        // The mask drops the file type bits from st_mode and leaves the permissions: read and
        // write for the owner, nothing for group or others.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));

        // One run, one line, and never the token.
        QCOMPARE(capture.warnings().size(), 1);
        QVERIFY(capture.warnings().constFirst().text.contains(tokenPath()));
        QVERIFY(!capture.anyContains(u"needle-4a19"_s));

        auth = start();
        QCOMPARE(auth->token(), u"needle-4a19"_s);
        // The capture spans both runs, so one warning from each makes two.
        QCOMPARE(capture.warnings().size(), 2);

        auth->logout();
        QTRY_VERIFY(!QFile::exists(tokenPath()));
        auth = start();
        QVERIFY(!auth->isAuthenticated());
    }

    void fileOnlyStoreWhenAskedFor() {
        qputenv("QUORVEL_TOKEN_STORE", "file");
        LogCapture capture;
        auto auth = start();
        auth->login(u"t"_s);
        QTRY_VERIFY(QFile::exists(tokenPath()));
        // Falling back costs a warning in the test above; a file store that was asked for is no
        // fallback and logs nothing.
        QVERIFY(capture.warnings().isEmpty());
        qunsetenv("QUORVEL_TOKEN_STORE");
    }
};

QTEST_GUILESS_MAIN(KeychainUnreachableTest)
#include "tst_keychainunreachable.moc"

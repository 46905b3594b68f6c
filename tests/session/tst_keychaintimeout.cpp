// SPDX-License-Identifier: Apache-2.0
#include "session/AuthManager.h"
#include "session/FallbackTokenStore.h"
#include "session/KeychainTokenStore.h"

#include "LogCapture.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

// The real QtKeychain over a session bus that accepts the connection and never answers, the way
// a wedged or still-starting keyring daemon behaves. Nothing may wait on it past the time-out.
class KeychainTimeoutTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QLocalServer m_silentBus;

    QString tokenPath() const { return m_root.filePath(u"config/quorvel/session-token"_s); }

private slots:
    void initTestCase() {
        QVERIFY(m_root.isValid());
        const QString socket = m_root.filePath(u"silent-bus"_s);
        QVERIFY(m_silentBus.listen(socket));
        // Before anything in the process has opened the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(socket));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root.filePath(u"config"_s)));
        qunsetenv("QUORVEL_TOKEN_STORE");
    }

    void silentKeychainTimesOut() {
        KeychainTokenStore keychain(KeychainTokenStore::defaultService(),
                                    KeychainTokenStore::defaultKey(), 300ms);
        std::optional<TokenRead> result;
        QElapsedTimer timer;
        timer.start();
        keychain.read(this, [&](TokenRead r) { result = std::move(r); });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
        const qint64 elapsed = timer.elapsed();
        QVERIFY(!*result);
        QCOMPARE(result->error().kind, TokenStoreError::Kind::TimedOut);
        QVERIFY2(elapsed >= 300 && elapsed < 1500, qPrintable(u"took %1 ms"_s.arg(elapsed)));
    }

    // The application's own store, with its real time-out: start-up is late by that much at
    // most, and the sign-in that follows does not wait on the keychain again.
    void startUpIsBoundedAndTheSessionUsesTheFile() {
        QVERIFY(FileTokenStore(tokenPath()).writeNow(u"needle-93c0"_s));
        LogCapture capture;
        QElapsedTimer timer;
        timer.start();
        AuthManager auth(makeDefaultTokenStore());
        QVERIFY(auth.waitForReady(KeychainTokenStore::kDefaultTimeout + 1s));
        QVERIFY2(timer.elapsed() < (KeychainTokenStore::kDefaultTimeout + 1s).count(),
                 qPrintable(u"took %1 ms"_s.arg(timer.elapsed())));
        QCOMPARE(auth.token(), u"needle-93c0"_s);

        timer.restart();
        auth.login(u"needle-93c1"_s);
        QTRY_COMPARE_WITH_TIMEOUT(FileTokenStore(tokenPath()).readNow().value(),
                                  std::optional<QString>(u"needle-93c1"_s), 1000);
        QVERIFY(timer.elapsed() < 1000);

        QCOMPARE(capture.warnings().size(), 1);
        QVERIFY(!capture.anyContains(u"needle-93c"_s));
    }
};

QTEST_GUILESS_MAIN(KeychainTimeoutTest)
#include "tst_keychaintimeout.moc"

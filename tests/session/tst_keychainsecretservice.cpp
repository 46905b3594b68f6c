// SPDX-License-Identifier: Apache-2.0
#include "session/AuthManager.h"
#include "session/FallbackTokenStore.h"
#include "session/KeychainTokenStore.h"

#include "LogCapture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QSignalSpy>
#include <QTest>
#include <qt6keychain/keychain.h>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

const QString kSecretsService = u"org.freedesktop.secrets"_s;

// Why the private Secret Service cannot be used, or an empty text when it can.
QString secretServiceProblem() {
    // The variable's value is itself the reason and is shown as the skip message.
    if (qEnvironmentVariableIsSet("QUORVEL_SECRET_SERVICE_MISSING"))
        return qEnvironmentVariable("QUORVEL_SECRET_SERVICE_MISSING");
    // Comes before the first use of the session bus, so a plain run of the test stops here without
    // reaching the user's own keychain.
    if (qEnvironmentVariable("QUORVEL_ISOLATED_SESSION_BUS") != u"1"_s)
        return u"run through run-with-secret-service.sh, which gives the test a private session "
               u"bus; the user's own keychain is never used"_s;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return u"no session bus: "_s + bus.lastError().message();
    // Asked first so that the probe itself never starts a keyring through bus activation.
    if (!bus.interface()->isServiceRegistered(kSecretsService))
        return u"no Secret Service on the private bus"_s;
    QDBusInterface service(kSecretsService, u"/org/freedesktop/secrets"_s,
                           u"org.freedesktop.Secret.Service"_s, bus);
    // ReadAlias answers with the path "/" when no collection carries the alias, which is why a
    // valid reply is still checked below.
    const QDBusReply<QDBusObjectPath> alias = service.call(u"ReadAlias"_s, u"default"_s);
    if (!alias.isValid())
        return u"no Secret Service on the private bus: "_s + alias.error().message();
    if (alias.value().path() == u"/"_s)
        return u"the Secret Service has no default collection"_s;
    QDBusInterface collection(kSecretsService, alias.value().path(),
                              u"org.freedesktop.Secret.Collection"_s, bus);
    // A locked collection would need an unlock prompt, and nobody is there to answer it during a
    // test.
    if (collection.property("Locked").toBool())
        return u"the default collection is locked"_s;
    return {};
}

// What the keychain holds under the application's entry, read past the store under test.
std::optional<QString> keychainEntry() {
    auto *job = new QKeychain::ReadPasswordJob(KeychainTokenStore::defaultService());
    // Keeps QtKeychain from turning to its own plain-text storage when no keychain answers;
    // otherwise the result would say nothing about the Secret Service.
    job->setInsecureFallback(false);
    job->setKey(KeychainTokenStore::defaultKey());
    // The spy is connected before start() so the signal cannot be missed. QtKeychain jobs delete
    // themselves after finishing by default, so the result is taken right after the wait, before
    // the event loop runs again.
    QSignalSpy finished(job, &QKeychain::Job::finished);
    job->start();
    // Timeouts and errors come back as marker texts, so a test expecting an empty optional fails
    // on them instead of passing.
    if (!finished.wait(5000))
        return u"<no answer>"_s;
    if (job->error() == QKeychain::EntryNotFound)
        return std::nullopt;
    if (job->error() != QKeychain::NoError)
        return u"<error: "_s + job->errorString() + u">"_s;
    return job->textData();
}

bool clearKeychainEntry() {
    auto *job = new QKeychain::DeletePasswordJob(KeychainTokenStore::defaultService());
    job->setInsecureFallback(false);
    job->setKey(KeychainTokenStore::defaultKey());
    QSignalSpy finished(job, &QKeychain::Job::finished);
    job->start();
    // True means that the job finished, whatever its outcome, so clearing an entry that does not
    // exist also counts.
    return finished.wait(5000);
}

} // namespace

// The application's store against a real Secret Service (gnome-keyring on a private bus).
class KeychainSecretServiceTest : public QObject {
    Q_OBJECT

    QString tokenPath() const { return FileTokenStore::defaultFilePath(); }

    // As the result is assigned over an existing session, the new one has read the store before
    // the old one goes. Tests wait for the keychain to show the last change before they restart.
    std::unique_ptr<AuthManager> start() {
        auto auth = std::make_unique<AuthManager>(makeDefaultTokenStore());
        if (!auth->waitForReady(std::chrono::seconds(5)))
            qWarning("the session never became ready");
        return auth;
    }

private slots:
    void initTestCase() {
        // A skip in initTestCase() skips the whole class, so neither init() nor a test touches the
        // keychain.
        if (const QString problem = secretServiceProblem(); !problem.isEmpty())
            QSKIP(qPrintable(problem));
    }

    void init() {
        // Both places are emptied, because a token file left by an earlier test would be taken for
        // a session and moved into the keychain.
        QVERIFY(clearKeychainEntry());
        QFile::remove(tokenPath());
    }

    void tokenLivesInTheKeychainAndNotInAFile() {
        LogCapture capture;
        auto auth = start();
        QVERIFY(!auth->isAuthenticated());
        auth->login(u"needle-5e0d"_s);
        QTRY_COMPARE(keychainEntry(), std::optional<QString>(u"needle-5e0d"_s));
        QVERIFY(!QFile::exists(tokenPath()));

        // A new session knows the token only from the keychain, since the check above found no
        // file.
        auth = start();
        QCOMPARE(auth->token(), u"needle-5e0d"_s);

        auth->logout();
        QTRY_COMPARE(keychainEntry(), std::optional<QString>());
        auth = start();
        QVERIFY(!auth->isAuthenticated());

        // FallbackTokenStore warns when it turns to the file, so silence here means that the
        // keychain served the whole test.
        QVERIFY(capture.warnings().isEmpty());
        QVERIFY(!capture.anyContains(u"needle-5e0d"_s));
    }

    void emptyTokenIsStillASession() {
        auto auth = start();
        auth->login(u""_s);
        // An entry holding "" must be told apart from no entry, which keychainEntry() reports as
        // an empty optional.
        QTRY_COMPARE(keychainEntry(), std::optional<QString>(u""_s));
        auth = start();
        QVERIFY(auth->isAuthenticated());
        QCOMPARE(auth->token(), u""_s);
    }

    void tokenFileFromARunWithoutKeychainMovesIn() {
        // Written before the session starts, since the move is set off by the first read.
        QVERIFY(FileTokenStore(tokenPath()).writeNow(u"from-file"_s));
        auto auth = start();
        QCOMPARE(auth->token(), u"from-file"_s);
        // The token is available before the move is complete, so the keychain entry and the file's
        // removal are both polled for.
        QTRY_COMPARE(keychainEntry(), std::optional<QString>(u"from-file"_s));
        QTRY_VERIFY(!QFile::exists(tokenPath()));
    }

    void nothingStoredReadsAsNothingAndRemovingNothingIsFine() {
        // Uses the keychain store directly, without the fallback, so an error would show up here
        // instead of being covered by the file.
        KeychainTokenStore keychain;
        std::optional<TokenRead> read;
        keychain.read(this, [&](TokenRead r) { read = std::move(r); });
        QTRY_VERIFY(read.has_value());
        // Three outcomes are kept apart: no answer yet, an answer that is an error, and a
        // successful answer with nothing in it. The last is required here.
        QVERIFY(*read);
        QVERIFY(!(*read)->has_value());

        std::optional<TokenWrite> removed;
        keychain.remove(this, [&](TokenWrite w) { removed = std::move(w); });
        QTRY_VERIFY(removed.has_value());
        QVERIFY(*removed);
    }
};

QTEST_GUILESS_MAIN(KeychainSecretServiceTest)
#include "tst_keychainsecretservice.moc"

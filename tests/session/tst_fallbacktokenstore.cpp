// SPDX-License-Identifier: Apache-2.0
#include "session/AuthManager.h"
#include "session/FallbackTokenStore.h"

#include "LogCapture.h"
#include "ScriptedTokenStore.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// A fallback store over a scripted keychain and a token file in a temporary folder.
struct Fixture {
    QTemporaryDir folder;
    ScriptedTokenStore *keychain = nullptr;
    std::unique_ptr<FallbackTokenStore> store;

    Fixture() { restart(); }

    QString filePath() const { return folder.filePath(u"quorvel/session-token"_s); }
    FileTokenStore file() const { return FileTokenStore(filePath()); }
    std::optional<QString> fileToken() const { return file().readNow().value(); }

    // A new run over the same keychain contents and file, while the old store is still alive.
    void restart() {
        auto scripted = std::make_unique<ScriptedTokenStore>();
        if (keychain) {
            scripted->value = keychain->value;
            scripted->failing = keychain->failing;
        }
        keychain = scripted.get();
        store = std::make_unique<FallbackTokenStore>(std::move(scripted),
                                                     std::make_unique<FileTokenStore>(filePath()));
    }

    TokenRead read() {
        std::optional<TokenRead> result;
        store->read(nullptr, [&](TokenRead r) { result = std::move(r); });
        if (!QTest::qWaitFor([&]() { return result.has_value(); }, 5000))
            return TokenStoreError{TokenStoreError::Kind::TimedOut, u"test gave up"_s};
        return *result;
    }
    bool write(const QString &token) {
        std::optional<TokenWrite> result;
        store->write(token, nullptr, [&](TokenWrite r) { result = std::move(r); });
        return QTest::qWaitFor([&]() { return result.has_value(); }, 5000) && *result;
    }
    bool remove() {
        std::optional<TokenWrite> result;
        store->remove(nullptr, [&](TokenWrite r) { result = std::move(r); });
        return QTest::qWaitFor([&]() { return result.has_value(); }, 5000) && *result;
    }
};

} // namespace

class FallbackTokenStoreTest : public QObject {
    Q_OBJECT

private slots:
    void workingKeychainHoldsTheTokenAndNoFileIsWritten() {
        Fixture f;
        LogCapture capture;
        QVERIFY(f.write(u"tok"_s));
        QCOMPARE(f.keychain->value, std::optional<QString>(u"tok"_s));
        QVERIFY(!QFile::exists(f.filePath()));
        QCOMPARE(*f.read(), std::optional<QString>(u"tok"_s));
        QVERIFY(f.remove());
        QCOMPARE(f.keychain->value, std::optional<QString>());
        QVERIFY(capture.entries().isEmpty());
    }

    void failingKeychainFallsBackToTheFileAndSaysSoOnce() {
        Fixture f;
        f.keychain->failing = true;
        LogCapture capture;
        QVERIFY(f.write(u"needle-e21a"_s));
        QVERIFY(f.write(u"needle-e21b"_s));
        QVERIFY(f.store->usingFile());
        QCOMPARE(f.fileToken(), std::optional<QString>(u"needle-e21b"_s));
        QCOMPARE(*f.read(), std::optional<QString>(u"needle-e21b"_s));

        QCOMPARE(capture.warnings().size(), 1);
        QVERIFY(capture.warnings().constFirst().text.contains(u"keychain"_s));
        QVERIFY(capture.warnings().constFirst().text.contains(f.filePath()));
        QVERIFY(!capture.anyContains(u"needle-e21"_s));
        // Once the keychain has failed it is not asked again for the rest of the run.
        QCOMPARE(f.keychain->calls, QStringList{u"write:needle-e21a"_s});
    }

    void frontEndThatTellsItselfGetsTheNoticeAndNoLogLine() {
        Fixture f;
        f.keychain->failing = true;
        f.store->setLogsFallback(false);
        LogCapture capture;
        QVERIFY(f.store->fallbackNotice().isEmpty());
        QVERIFY(f.write(u"needle-f3"_s));
        QVERIFY(f.store->usingFile());
        QVERIFY(capture.warnings().isEmpty());
        QVERIFY(f.store->fallbackNotice().contains(u"keychain"_s));
        QVERIFY(f.store->fallbackNotice().contains(f.filePath()));
        QVERIFY(!f.store->fallbackNotice().contains(u"needle-f3"_s));
    }

    void readFallsBackToTheFileWhenTheKeychainFails() {
        Fixture f;
        QVERIFY(f.file().writeNow(u"from-file"_s));
        f.keychain->failing = true;
        LogCapture capture;
        QCOMPARE(*f.read(), std::optional<QString>(u"from-file"_s));
        QCOMPARE(capture.warnings().size(), 1);
        QVERIFY(QFile::exists(f.filePath()));
    }

    // A run without a keychain wrote the file; the next run with one must neither lose that
    // session nor let the keychain's older entry win.
    void fileLeftByARunWithoutKeychainMovesIntoTheKeychain_data() {
        QTest::addColumn<std::optional<QString>>("inKeychain");
        QTest::addRow("keychain empty") << std::optional<QString>();
        QTest::addRow("keychain holds an older token") << std::optional<QString>(u"older"_s);
    }

    void fileLeftByARunWithoutKeychainMovesIntoTheKeychain() {
        QFETCH(std::optional<QString>, inKeychain);
        Fixture f;
        f.keychain->value = inKeychain;
        QVERIFY(f.file().writeNow(u"newer"_s));
        QCOMPARE(*f.read(), std::optional<QString>(u"newer"_s));
        QTRY_COMPARE(f.keychain->value, std::optional<QString>(u"newer"_s));
        QTRY_VERIFY(!QFile::exists(f.filePath()));
        QVERIFY(!f.store->usingFile());
    }

    void keychainWriteRemovesALeftoverFile() {
        Fixture f;
        QVERIFY(f.file().writeNow(u"leftover"_s));
        QVERIFY(f.write(u"current"_s));
        QVERIFY(!QFile::exists(f.filePath()));
        f.restart();
        QCOMPARE(*f.read(), std::optional<QString>(u"current"_s));
    }

    void removalClearsBothPlaces() {
        Fixture f;
        f.keychain->value = u"in-keychain"_s;
        QVERIFY(f.file().writeNow(u"in-file"_s));
        QVERIFY(f.remove());
        QCOMPARE(f.keychain->value, std::optional<QString>());
        QVERIFY(!QFile::exists(f.filePath()));
        f.restart();
        QCOMPARE(*f.read(), std::optional<QString>());
    }

    // After a fallback the keychain may still hold a token from an earlier run; a logout that
    // left it there would sign the user back in once the keychain works again.
    void logoutWhileOnTheFileStillAsksTheKeychainToForget() {
        Fixture f;
        f.keychain->value = u"earlier-run"_s;
        f.keychain->failing = true;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"keychain is not available"_s));
        QVERIFY(f.write(u"this-run"_s));
        QVERIFY(f.store->usingFile());
        f.keychain->failing = false; // the keychain comes back later in the run
        QVERIFY(f.remove());
        QTRY_COMPARE(f.keychain->value, std::optional<QString>());
        QVERIFY(!QFile::exists(f.filePath()));
    }

    // Operations overlap when a user signs in and out quickly; each must land in order, and the
    // second step of one (removing the leftover file) must not overtake the next.
    void overlappingOperationsApplyInOrder() {
        Fixture f;
        f.keychain->holdAnswers = true;
        QStringList completions;
        f.store->write(u"a"_s, nullptr, [&](TokenWrite) { completions << u"write a"_s; });
        f.store->remove(nullptr, [&](TokenWrite) { completions << u"remove"_s; });
        f.store->write(u"b"_s, nullptr, [&](TokenWrite) { completions << u"write b"_s; });
        f.store->read(nullptr,
                      [&](TokenRead r) { completions << u"read "_s + r->value_or(u"-"_s); });
        // Answered one call at a time, as a slow keychain would; a second call reaching the
        // keychain before the first is answered means the operations were not kept in line.
        for (int step = 0; step < 4; ++step) {
            QTRY_COMPARE(f.keychain->heldCount(), 1);
            f.keychain->release();
        }
        QTRY_COMPARE(completions.size(), 4);
        QCOMPARE(completions, (QStringList{u"write a"_s, u"remove"_s, u"write b"_s, u"read b"_s}));
        QCOMPARE(f.keychain->calls,
                 (QStringList{u"write:a"_s, u"remove"_s, u"write:b"_s, u"read"_s}));
    }

    void sessionOverAFailingKeychainSurvivesRestarts() {
        Fixture f;
        f.keychain->failing = true;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"keychain is not available"_s));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"keychain is not available"_s));
        {
            AuthManager auth(std::move(f.store));
            QVERIFY(auth.waitForReady(std::chrono::seconds(5)));
            auth.login(u"kept"_s);
            QTRY_COMPARE(f.fileToken(), std::optional<QString>(u"kept"_s));
        }
        // The scripted keychain went with the session that owned it.
        f.keychain = nullptr;
        f.restart();
        f.keychain->failing = true;
        AuthManager auth(std::move(f.store));
        QVERIFY(auth.waitForReady(std::chrono::seconds(5)));
        QCOMPARE(auth.token(), u"kept"_s);
    }
};

QTEST_GUILESS_MAIN(FallbackTokenStoreTest)
#include "tst_fallbacktokenstore.moc"

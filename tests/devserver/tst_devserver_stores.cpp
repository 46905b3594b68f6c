// SPDX-License-Identifier: Apache-2.0
// The service's bookkeeping on a fake clock and in temporary folders: session lifetimes and the
// renewal grace, sessions across restarts and the file they are kept in, the login limiter, the
// share list across renames, deletes and restarts, and the password hashes.
#include "devserver/DrivePath.h"
#include "devserver/Secrets.h"
#include "devserver/SessionStore.h"
#include "devserver/ShareStore.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using namespace quorvel::devserver;
namespace fs = std::filesystem;

namespace {

// Time stands still until a test changes now, so deadlines can be checked to the second without
// waiting. It is a template because sessions run on system_clock and the login limiter on
// steady_clock.
template <typename Clock> struct FakeClock {
    typename Clock::time_point now{std::chrono::hours(1000)};
    // The returned function refers back to this object, so changing now is seen at once by a store
    // that already holds it. The FakeClock must outlive the store and must not be moved.
    std::function<typename Clock::time_point()> function() {
        return [this] { return now; };
    }
};

constexpr std::chrono::hours lifetime(12);
constexpr std::chrono::seconds grace(60);

} // namespace

// Each test makes its own stores, with a FakeClock where time matters and a QTemporaryDir where a
// file does. Restarts are played by letting one store go out of scope and opening another on the
// same file, so whatever the second one knows must have been written by the first.
class DevServerStoresTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before the other slots and skips them if it fails, so no token or hash is
    // made before initSecrets() has succeeded.
    void initTestCase() { QVERIFY(initSecrets()); }

    // Follows one session through a renewal. Two limits are kept apart: the old token ends with
    // the 60 second grace after the renewal, and the new one 12 hours after it.
    void sessionsExpireAndRenewWithGrace() {
        FakeClock<std::chrono::system_clock> clock;
        SessionStore sessions({}, lifetime, grace, clock.function());
        const std::string first = sessions.open("alice");
        QCOMPARE(sessions.userFor(first).value_or(""), std::string("alice"));
        QVERIFY(!sessions.userFor("").has_value());
        QVERIFY(!sessions.userFor(first + "x").has_value());

        clock.now += std::chrono::minutes(30);
        const auto renewed = sessions.renew(first);
        QVERIFY(renewed.has_value());
        QVERIFY(*renewed != first);
        clock.now += std::chrono::seconds(59);
        // The first token still has more than 11 hours of its own lifetime here, so from now on it
        // is the grace that decides: 59 seconds after the renewal it works, and at 61 it neither
        // names a user nor renews.
        QVERIFY(sessions.userFor(first).has_value());
        clock.now += std::chrono::seconds(2);
        QVERIFY(!sessions.userFor(first).has_value());
        QVERIFY(!sessions.renew(first).has_value());

        // The renewed token has its own full lifetime, counted from the renewal.
        clock.now += std::chrono::hours(11) + std::chrono::minutes(58);
        // 61 seconds plus 11 h 58 min make 11 h 59 min 1 s since the renewal, just inside the 12
        // hours. Counted from the first login the session would already be over. Two more minutes
        // pass the limit.
        QVERIFY(sessions.userFor(*renewed).has_value());
        clock.now += std::chrono::minutes(2);
        QVERIFY(!sessions.userFor(*renewed).has_value());
    }

    void sessionTokensAreLongAndUrlSafe() {
        SessionStore sessions({}, std::chrono::hours(1), std::chrono::seconds(1));
        QSet<QString> seen;
        // 43 characters of 6 bits are what 32 bytes need in unpadded base64url, and none of these
        // characters has to be escaped in a URL or form.
        static const QRegularExpression urlSafe(u"^[A-Za-z0-9_-]{43}$"_s);
        for (int i = 0; i < 200; ++i) {
            const QString token = QString::fromStdString(sessions.open("u"));
            QVERIFY(urlSafe.match(token).hasMatch());
            seen.insert(token);
        }
        // The set drops duplicates, so a size of 200 means that no token came up twice, even for
        // the same user.
        QCOMPARE(seen.size(), 200);
    }

    // The seconds before the restart count from the renewal if there is one, otherwise from the
    // login. Before and after add up: 6 h plus 6 h - 1 s is still inside the 12 hours, while 6 h
    // plus 6 h + 1 s is not, so a restart must not start the lifetime afresh.
    void sessionsSurviveRestart_data() {
        QTest::addColumn<bool>("renewFirst");
        QTest::addColumn<bool>("askWithRenewed");
        QTest::addColumn<int>("secondsBeforeRestart");
        QTest::addColumn<int>("secondsAfterRestart");
        QTest::addColumn<bool>("works");
        const int hour = 3600;
        QTest::addRow("live session") << false << false << hour << 0 << true;
        QTest::addRow("live session near its end")
            << false << false << 6 * hour << 6 * hour - 1 << true;
        QTest::addRow("live session keeps its deadline")
            << false << false << 6 * hour << 6 * hour + 1 << false;
        QTest::addRow("expired before the restart")
            << false << false << 12 * hour + 1 << 0 << false;
        QTest::addRow("renewed token") << true << true << hour << 0 << true;
        QTest::addRow("renewed token keeps its deadline")
            << true << true << 11 * hour << hour + 1 << false;
        QTest::addRow("retired token within its grace") << true << false << 30 << 0 << true;
        QTest::addRow("retired token past its grace") << true << false << 61 << 0 << false;
        // 30 + 31 = 61 seconds, one past the grace. The retired token is still good when the file
        // is loaded and must run out afterwards.
        QTest::addRow("retired token whose grace ends after the restart")
            << true << false << 30 << 31 << false;
    }
    void sessionsSurviveRestart() {
        QFETCH(bool, renewFirst);
        QFETCH(bool, askWithRenewed);
        QFETCH(int, secondsBeforeRestart);
        QFETCH(int, secondsAfterRestart);
        QFETCH(bool, works);
        QTemporaryDir dir;
        const fs::path file = (dir.path() + u"/sessions"_s).toStdString();
        FakeClock<std::chrono::system_clock> clock;
        std::string token;
        {
            SessionStore before(file, lifetime, grace, clock.function());
            // The file does not exist yet, and load() has to count that as success with no
            // sessions.
            QVERIFY(before.load());
            token = before.open("alice");
            if (renewFirst) {
                clock.now += std::chrono::minutes(30);
                const auto renewed = before.renew(token);
                QVERIFY(renewed.has_value());
                // Otherwise the token stays the retired one, which tests that its shortened
                // deadline was saved too.
                if (askWithRenewed)
                    token = *renewed;
            }
            clock.now += std::chrono::seconds(secondsBeforeRestart);
        }
        SessionStore after(file, lifetime, grace, clock.function());
        QVERIFY(after.load());
        // The clock moves on only after load(), so a session that was fine when loaded has to be
        // refused later by its deadline and not by the loading.
        clock.now += std::chrono::seconds(secondsAfterRestart);
        QCOMPARE(after.userFor(token).value_or(""), works ? std::string("alice") : std::string());
        // Renewing follows the same rule as asking for the user, so a retired token can be renewed
        // again while its grace lasts. This check comes last because a renewal changes the store.
        QCOMPARE(after.renew(token).has_value(), works);
    }

    // Makes three tokens, one of them retired, and checks that the file gives none of them away
    // although it is enough to recognise them later.
    void sessionFileHoldsNoTokens() {
        QTemporaryDir dir;
        const fs::path file = (dir.path() + u"/sessions"_s).toStdString();
        FakeClock<std::chrono::system_clock> clock;
        // With nothing masked, only the mode the store asks for keeps the file private.
        const mode_t oldMask = ::umask(0);
        std::vector<std::string> tokens;
        {
            SessionStore sessions(file, lifetime, grace, clock.function());
            tokens.push_back(sessions.open("alice"));
            tokens.push_back(sessions.open("bob"));
            tokens.push_back(*sessions.renew(tokens.front()));
        }
        ::umask(oldMask);
        QCOMPARE(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);

        QFile saved(QString::fromStdString(file.string()));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray content = saved.readAll();
        // One line each for the retired token of alice, the session of bob and the renewed token
        // of alice.
        QCOMPARE(content.count('\n'), 3);
        for (const std::string &token : tokens) {
            const QByteArray text = QByteArray::fromStdString(token);
            QVERIFY(!content.contains(text));
            // Also looks for the raw bytes of the token written as hex, a form from which the
            // token could be rebuilt as easily as from its text.
            QVERIFY(!content.contains(
                QByteArray::fromBase64(text, QByteArray::Base64UrlEncoding).toHex()));
        }

        // Whatever a copy of the file holds, it opens no session.
        SessionStore reloaded(file, lifetime, grace, clock.function());
        QVERIFY(reloaded.load());
        // Every field is tried as a token, so a store that accepted its own saved hashes would be
        // caught.
        for (const QByteArray &line : content.split('\n')) {
            for (const QByteArray &field : line.split('\t'))
                QVERIFY(!reloaded.userFor(field.toStdString()).has_value());
        }
        // The clock has not moved, so the retired token is inside its grace and all three must
        // work. This shows that the failures above are not due to an empty store.
        for (const std::string &token : tokens)
            QVERIFY(reloaded.userFor(token).has_value());
    }

    void expiredSessionsLeaveTheFile() {
        QTemporaryDir dir;
        const fs::path file = (dir.path() + u"/sessions"_s).toStdString();
        // Reads the user names straight from the file, since a store might hide an expired session
        // that is still written there. They are sorted so that the order of the lines does not
        // matter.
        const auto users = [&file] {
            QFile saved(QString::fromStdString(file.string()));
            QStringList names;
            if (saved.open(QIODevice::ReadOnly)) {
                for (const QByteArray &line : saved.readAll().split('\n')) {
                    if (!line.isEmpty())
                        names << QString::fromUtf8(line.split('\t').value(1));
                }
            }
            names.sort();
            return names;
        };
        FakeClock<std::chrono::system_clock> clock;
        const auto start = clock.now;
        std::string kept;
        {
            SessionStore sessions(file, lifetime, grace, clock.function());
            sessions.open("gone");
            clock.now += std::chrono::hours(6);
            kept = sessions.open("kept");
        }
        QCOMPARE(users(), (QStringList{u"gone"_s, u"kept"_s}));
        // 12 h 1 s after the start "gone" is one second past its end, while "kept", opened 6 hours
        // later, has almost 6 hours left.
        clock.now = start + lifetime + std::chrono::seconds(1);
        SessionStore sessions(file, lifetime, grace, clock.function());
        QVERIFY(sessions.load());
        // Nothing has been opened or renewed since load(), so load() itself must have rewritten
        // the file without the expired line.
        QCOMPARE(users(), QStringList{u"kept"_s});
        QVERIFY(sessions.userFor(kept).has_value());

        clock.now += std::chrono::hours(6);
        // It is now 18 h 1 s after the start, so "kept" has expired too, and saving the new
        // session must drop its line.
        sessions.open("new");
        QCOMPARE(users(), QStringList{u"new"_s});
    }

    // A good line has three fields separated by tabs: a hash of 64 hex digits, a user name and a
    // deadline. Each row breaks one of these and leaves the rest valid.
    void sessionLoadSkipsDamagedLines_data() {
        QTest::addColumn<QByteArray>("line");
        const QByteArray hash(64, 'a');
        QTest::addRow("too few fields") << hash + "\talice";
        QTest::addRow("too many fields") << hash + "\talice\t99999999999999\tx";
        // 62 and 66 digits still make whole bytes, so the line is refused for the length of the
        // hash and not for an odd number of digits.
        QTest::addRow("short hash") << QByteArray(62, 'a') + "\talice\t99999999999999";
        QTest::addRow("long hash") << QByteArray(66, 'a') + "\talice\t99999999999999";
        QTest::addRow("not hex") << QByteArray(64, 'g') + "\talice\t99999999999999";
        QTest::addRow("bad user name") << hash + "\t../alice\t99999999999999";
        QTest::addRow("empty user name") << hash + "\t\t99999999999999";
        QTest::addRow("deadline not a number") << hash + "\talice\tsoon";
        QTest::addRow("negative deadline") << hash + "\talice\t-5";
        // This number still fits in 64 bits and parses, so it needs a range check before it
        // becomes a time point. The 20 digits of the next row do not fit and have to fail in the
        // parsing.
        QTest::addRow("deadline beyond the clock") << hash + "\talice\t9300000000000000";
        QTest::addRow("deadline beyond any number") << hash + "\talice\t99999999999999999999";
    }
    void sessionLoadSkipsDamagedLines() {
        QFETCH(QByteArray, line);
        QTemporaryDir dir;
        const fs::path file = (dir.path() + u"/sessions"_s).toStdString();
        FakeClock<std::chrono::system_clock> clock;
        std::string token;
        {
            SessionStore sessions(file, lifetime, grace, clock.function());
            token = sessions.open("alice");
        }
        QFile saved(QString::fromStdString(file.string()));
        QVERIFY(saved.open(QIODevice::Append));
        // The damaged line is added after a good one written by the store itself, so the test can
        // tell skipping a line from giving up on the file.
        saved.write(line + '\n');
        saved.close();

        SessionStore sessions(file, lifetime, grace, clock.function());
        QVERIFY(sessions.load());
        QVERIFY(sessions.userFor(token).has_value());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // One line is left, so loading has also removed the damaged line from the file. The file
        // is opened again after load() in order to see that.
        QCOMPARE(saved.readAll().count('\n'), 1);
    }

    // Two limits are tested: three failures for one name, and a cap over all names together. Both
    // free up once the failures are more than a minute old.
    void loginFailuresAreCountedPerMinute() {
        FakeClock<std::chrono::steady_clock> clock;
        LoginLimiter limiter(3, clock.function());
        for (int i = 0; i < 3; ++i) {
            QVERIFY(limiter.allows("carol"));
            limiter.failed("carol");
        }
        QVERIFY(!limiter.allows("carol"));
        QVERIFY(limiter.allows("dave"));
        clock.now += std::chrono::seconds(61);
        QVERIFY(limiter.allows("carol"));

        // Many names at once hit the overall cap.
        for (int i = 0; i < 30; ++i)
            limiter.failed("name" + std::to_string(i));
        QVERIFY(!limiter.allows("dave"));
        clock.now += std::chrono::seconds(61);
        QVERIFY(limiter.allows("dave"));
    }

    void shareListFollowsRenamesAndDeletes() {
        QTemporaryDir dir;
        const fs::path file = (dir.path() + u"/shares"_s).toStdString();
        // Dereferences the result without a check, so it may be used only with texts that
        // parseEntryPath() accepts.
        const auto path = [](const char *text) { return *parseEntryPath(text); };
        std::string report, photo, other;
        {
            ShareStore shares(file);
            QVERIFY(shares.load());
            report = shares.share("alice", path("Docs/2024/report.pdf"));
            photo = shares.share("alice", path("Docs/photo.jpg"));
            // The same path as alice's photo but in bob's drive. The later changes name only
            // alice, so this share shows whether they reach into another user's shares.
            other = shares.share("bob", path("Docs/photo.jpg"));
            // Sharing an entry again returns the token it already has, so links given out earlier
            // keep working.
            QCOMPARE(shares.share("alice", path("Docs/photo.jpg")), photo);
            QVERIFY(report.find('/') == std::string::npos);
            QVERIFY(shares.sharesBelow("alice", path("Docs")));
            // Below means strictly inside: the photo is shared itself but has nothing under it,
            // while Docs is not shared and contains shares.
            QVERIFY(!shares.sharesBelow("alice", path("Docs/photo.jpg")));
            // Renaming a folder changes the start of each path below it, at any depth:
            // Docs/2024/report.pdf becomes Papers/2024/report.pdf under the same token.
            shares.moved("alice", path("Docs"), path("Papers"));
        }
        ShareStore reloaded(file);
        QVERIFY(reloaded.load());
        QCOMPARE(QString::fromStdString(reloaded.find(report)->path.text()),
                 u"Papers/2024/report.pdf"_s);
        QCOMPARE(QString::fromStdString(reloaded.find(other)->path.text()), u"Docs/photo.jpg"_s);
        QCOMPARE(reloaded.find(other)->user, std::string("bob"));

        // Removing a folder ends the shares inside it. The photo sits one level higher in Papers
        // and has to survive.
        reloaded.removed("alice", path("Papers/2024"));
        QVERIFY(!reloaded.find(report).has_value());
        QVERIFY(reloaded.find(photo).has_value());
        // The share is addressed by its path after the rename, so this also shows that the moved
        // path was saved for the photo.
        reloaded.unshare("alice", path("Papers/photo.jpg"));
        QVERIFY(!reloaded.find(photo).has_value());
        QVERIFY(reloaded.find(other).has_value());
        QVERIFY(!reloaded.find("").has_value());
    }

    void passwordHashesAreSaltedArgon2id() {
        const std::string a = hashPassword("same password", HashCost::Fast);
        const std::string b = hashPassword("same password", HashCost::Fast);
        QVERIFY(a.starts_with("$argon2id$"));
        QVERIFY(a != b);
        QVERIFY(verifyPassword(a, "same password"));
        QVERIFY(verifyPassword(b, "same password"));
        // Only the last letter differs, so a comparison that stopped early would be noticed.
        QVERIFY(!verifyPassword(a, "same passwore"));
        QVERIFY(!verifyPassword(a, ""));
        // A stored value that is no hash must count as a wrong password and not raise an error.
        QVERIFY(!verifyPassword("not a hash", "same password"));
    }
};

QTEST_GUILESS_MAIN(DevServerStoresTest)
#include "tst_devserver_stores.moc"

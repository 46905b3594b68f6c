// The service's bookkeeping on a fake clock and in temporary folders: session lifetimes and the
// renewal grace, the login limiter, the share list across renames, deletes and restarts, and the
// password hashes.
#include "devserver/DrivePath.h"
#include "devserver/Secrets.h"
#include "devserver/SessionStore.h"
#include "devserver/ShareStore.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace quorvel::devserver;
namespace fs = std::filesystem;

namespace {

struct FakeClock {
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
    SteadyClock function() {
        return [this] { return now; };
    }
};

} // namespace

class DevServerStoresTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(initSecrets()); }

    void sessionsExpireAndRenewWithGrace() {
        FakeClock clock;
        SessionStore sessions(std::chrono::hours(12), std::chrono::seconds(60), clock.function());
        const std::string first = sessions.open("alice");
        QCOMPARE(sessions.userFor(first).value_or(""), std::string("alice"));
        QVERIFY(!sessions.userFor("").has_value());
        QVERIFY(!sessions.userFor(first + "x").has_value());

        clock.now += std::chrono::minutes(30);
        const auto renewed = sessions.renew(first);
        QVERIFY(renewed.has_value());
        QVERIFY(*renewed != first);
        clock.now += std::chrono::seconds(59);
        QVERIFY(sessions.userFor(first).has_value());
        clock.now += std::chrono::seconds(2);
        QVERIFY(!sessions.userFor(first).has_value());
        QVERIFY(!sessions.renew(first).has_value());

        // The renewed token has its own full lifetime, counted from the renewal.
        clock.now += std::chrono::hours(11) + std::chrono::minutes(58);
        QVERIFY(sessions.userFor(*renewed).has_value());
        clock.now += std::chrono::minutes(2);
        QVERIFY(!sessions.userFor(*renewed).has_value());
    }

    void sessionTokensAreLongAndUrlSafe() {
        SessionStore sessions(std::chrono::hours(1), std::chrono::seconds(1));
        QSet<QString> seen;
        static const QRegularExpression urlSafe(u"^[A-Za-z0-9_-]{43}$"_s);
        for (int i = 0; i < 200; ++i) {
            const QString token = QString::fromStdString(sessions.open("u"));
            QVERIFY(urlSafe.match(token).hasMatch());
            seen.insert(token);
        }
        QCOMPARE(seen.size(), 200);
    }

    void loginFailuresAreCountedPerMinute() {
        FakeClock clock;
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
        const auto path = [](const char *text) { return *parseEntryPath(text); };
        std::string report, photo, other;
        {
            ShareStore shares(file);
            QVERIFY(shares.load());
            report = shares.share("alice", path("Docs/2024/report.pdf"));
            photo = shares.share("alice", path("Docs/photo.jpg"));
            other = shares.share("bob", path("Docs/photo.jpg"));
            QCOMPARE(shares.share("alice", path("Docs/photo.jpg")), photo);
            QVERIFY(report.find('/') == std::string::npos);
            QVERIFY(shares.sharesBelow("alice", path("Docs")));
            QVERIFY(!shares.sharesBelow("alice", path("Docs/photo.jpg")));
            shares.moved("alice", path("Docs"), path("Papers"));
        }
        ShareStore reloaded(file);
        QVERIFY(reloaded.load());
        QCOMPARE(QString::fromStdString(reloaded.find(report)->path.text()),
                 u"Papers/2024/report.pdf"_s);
        QCOMPARE(QString::fromStdString(reloaded.find(other)->path.text()), u"Docs/photo.jpg"_s);
        QCOMPARE(reloaded.find(other)->user, std::string("bob"));

        reloaded.removed("alice", path("Papers/2024"));
        QVERIFY(!reloaded.find(report).has_value());
        QVERIFY(reloaded.find(photo).has_value());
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
        QVERIFY(!verifyPassword(a, "same passwore"));
        QVERIFY(!verifyPassword(a, ""));
        QVERIFY(!verifyPassword("not a hash", "same password"));
    }
};

QTEST_GUILESS_MAIN(DevServerStoresTest)
#include "tst_devserver_stores.moc"

// SPDX-License-Identifier: Apache-2.0
// One redirect rule for every kind of call: followed within the origin only (never from https
// to http), 307 and 308 sending the same request again, 301, 302 and 303 going on as a GET,
// and the same limit on the hops.
#include "service/APIService.h"
#include "service/RedirectRule.h"

#include "CallKinds.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

enum class Target { SameOrigin, OtherPort, OtherHost, HttpsToHttp };

bool postsItsBody(CallKind kind) {
    return kind != CallKind::SharedDownload && kind != CallKind::SharedLookup;
}

} // namespace

Q_DECLARE_METATYPE(Target)

class RedirectsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_origin.isListening());
        QVERIFY(m_otherPort.isListening());
        QVERIFY(m_plain.isListening());
    }

    void init() {
        for (TestServer *server : {&m_origin, &m_otherPort, &m_plain})
            server->takeRequests();
    }

    void everyCallFollowsTheSameRule_data() {
        QTest::addColumn<CallKind>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<Target>("target");
        const std::pair<const char *, Target> targets[] = {
            {"same origin", Target::SameOrigin},
            {"other port", Target::OtherPort},
            {"other host", Target::OtherHost},
            {"https to http", Target::HttpsToHttp},
        };
        for (const auto &[kindName, kind] : allCallKinds()) {
            for (const int status : {301, 302, 303, 307, 308}) {
                for (const auto &[targetName, target] : targets)
                    QTest::addRow("%s, %d, %s", kindName, status, targetName)
                        << kind << status << target;
            }
        }
    }

    void everyCallFollowsTheSameRule() {
        QFETCH(CallKind, kind);
        QFETCH(int, status);
        QFETCH(Target, target);

        const QByteArray endpoint = endpointOf(kind);
        const QByteArray movedPath = "/api/moved/" + endpoint;
        TestServer *landing = &m_origin;
        QUrl location = m_origin.url(QString::fromLatin1(movedPath.mid(1)));
        switch (target) {
        case Target::SameOrigin:
            break;
        case Target::OtherPort:
            landing = &m_otherPort;
            location = m_otherPort.url(QString::fromLatin1(movedPath.mid(1)));
            break;
        case Target::OtherHost:
            location.setHost(u"localhost"_s); // the same server under another name
            break;
        case Target::HttpsToHttp:
            landing = &m_plain;
            location = m_plain.url(QString::fromLatin1(movedPath.mid(1)));
            break;
        }
        m_origin.setRoute("/api/" + endpoint, Reply::redirect(status, location.toEncoded()));
        landing->setRoute(movedPath, goodReplyFor(kind));

        APIService service(configFor());
        const CallOutcome outcome = runCall(service, kind, this);
        QVERIFY(outcome.done);

        const auto landed = [&] {
            QList<RecordedRequest> found;
            for (const RecordedRequest &request : landing->requests()) {
                if (request.path == movedPath)
                    found.append(request);
            }
            return found;
        }();
        if (target != Target::SameOrigin) {
            QVERIFY2(outcome.error, "followed a redirect to another origin");
            QCOMPARE(outcome.error->kind, ServiceError::Kind::Transport);
            QCOMPARE(outcome.error->networkError, QNetworkReply::InsecureRedirectError);
            QVERIFY(landed.isEmpty());
            return;
        }
        QVERIFY2(!outcome.error,
                 qPrintable(outcome.error ? outcome.error->description : QString()));
        QCOMPARE(landed.size(), 1);
        const RecordedRequest &first = m_origin.requests().constFirst();
        const RecordedRequest &again = landed.constFirst();
        const bool resends = status == 307 || status == 308;
        if (resends || !postsItsBody(kind)) {
            QCOMPARE(again.method, first.method);
            QCOMPARE(again.body, first.body);
            QCOMPARE(again.header("Content-Type"), first.header("Content-Type"));
        } else {
            QCOMPARE(first.method, "POST");
            QCOMPARE(again.method, "GET");
            QVERIFY(again.body.isEmpty());
        }
    }

    void theSameLimitOnHops_data() { addCallKindRows(); }

    // A redirect that leads back to itself ends every call alike, after the same number of hops.
    void theSameLimitOnHops() {
        QFETCH(CallKind, kind);
        const QByteArray path = "/api/" + endpointOf(kind);
        m_origin.setRoute(
            path, Reply::redirect(307, m_origin.url(QString::fromLatin1(path.mid(1))).toEncoded()));
        APIService service(configFor());
        const CallOutcome outcome = runCall(service, kind, this);
        QVERIFY(outcome.done);
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->networkError, QNetworkReply::TooManyRedirectsError);
        QCOMPARE(m_origin.requests().size(), kMaxRedirects + 1);
    }

    void eachHopIsAskedOnce_data() { addCallKindRows(); }

    // Each address on the way is asked once per call, however the worker threads interleave.
    // Calls in a row on one service reuse its connections, where an earlier hop sent again would
    // go out unseen by the caller.
    void eachHopIsAskedOnce() {
        QFETCH(CallKind, kind);
        const QByteArray endpoint = endpointOf(kind);
        const QByteArray movedPath = "/api/moved/" + endpoint;
        m_origin.setRoute(
            "/api/" + endpoint,
            Reply::redirect(302, m_origin.url(QString::fromLatin1(movedPath.mid(1))).toEncoded()));
        m_origin.setRoute(movedPath, goodReplyFor(kind));
        APIService service(configFor());
        constexpr int calls = 40;
        for (int call = 0; call < calls; ++call) {
            const CallOutcome outcome = runCall(service, kind, this);
            QVERIFY(outcome.done);
            QVERIFY2(!outcome.error,
                     qPrintable(outcome.error ? outcome.error->description : QString()));
        }
        // A repeat that never comes sends no signal to wait for; this is the time in which the
        // last call's would arrive (without it, the fault undone went unseen).
        QTest::qWait(100);
        QMap<QByteArray, int> asked;
        for (const RecordedRequest &request : m_origin.requests())
            ++asked[request.path];
        QCOMPARE(asked.value("/api/" + endpoint), calls);
        QCOMPARE(asked.value(movedPath), calls);
    }

private:
    ServiceConfig configFor() const {
        ServiceConfig config;
        config.apiRoot = m_origin.apiRoot();
        config.scrambleOffset = kCallOffset;
        config.extraCaCertificates = {TestServer::caCertificate()};
        return config;
    }

    TestServer m_origin{TestServer::Scheme::Https};
    TestServer m_otherPort{TestServer::Scheme::Https};
    TestServer m_plain{TestServer::Scheme::Http};
};

QTEST_GUILESS_MAIN(RedirectsTest)
#include "tst_redirects.moc"

// SPDX-License-Identifier: Apache-2.0
// Every kind of call goes through the proxy that the system configuration names. The service
// is known by a name only the test proxy resolves, so a call that went direct could not reach
// it at all.
#include "service/APIService.h"
#include "service/NetworkProxy.h"

#include <QSignalSpy>

#include "CallKinds.h"
#include "ConnectProxy.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

// Runs a local proxy and an https test server, points the process environment at the proxy, and
// checks both the proxy lookup and real calls. initTestCase() sets the variables and routes that
// the other tests rely on. Two tests ask proxyFor() directly; the table-driven one makes a new
// APIService per row, runs one call and looks at what the server and the proxy recorded. Server,
// proxy and environment are shared by all tests, so whatever a test changes must be put back or
// set anew.
class ProxyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(m_server.isListening(), qPrintable(m_server.errorString()));
        m_proxy.map("drive.test", m_server.port());
        // As a user's environment would name it; nothing in the client is told of the proxy.
        qputenv("https_proxy", m_proxy.url());
        qputenv("http_proxy", m_proxy.url());
        // Either spelling, if inherited from the shell running the tests, could exempt the
        // service's host from the proxy.
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
        for (const auto &[name, kind] : allCallKinds())
            m_server.setRoute("/api/" + endpointOf(kind), goodReplyFor(kind));
    }

    void theProxyIsTheSystems() {
        const QNetworkProxy proxy =
            proxyFor(QUrl(u"https://drive.test:%1/api/"_s.arg(m_server.port())));
        QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
        QCOMPARE(proxy.port(), m_proxy.port());
    }

    // The answer is kept a while for calls in a row, but never past a change of the proxy the
    // environment names.
    void aChangedProxyEnvironmentCountsAtOnce() {
        const QUrl url(u"https://drive.test:%1/api/"_s.arg(m_server.port()));
        QCOMPARE(proxyFor(url).port(), m_proxy.port());
        // Any port but the proxy's own will do: 1, or 2 should the proxy be on 1. It is only
        // looked up, never connected to.
        const quint16 other = m_proxy.port() == 1 ? 2 : 1;
        qputenv("https_proxy", "http://127.0.0.1:" + QByteArray::number(other));
        const QNetworkProxy changed = proxyFor(url);
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave the wrong proxy set for the tests that follow.
        qputenv("https_proxy", m_proxy.url());
        QCOMPARE(changed.port(), other);
        QCOMPARE(proxyFor(url).port(), m_proxy.port());
        // An exemption must count at once too, though the lookup just before gave the proxy for
        // the same URL.
        qputenv("no_proxy", "drive.test");
        const QNetworkProxy bypassed = proxyFor(url);
        qunsetenv("no_proxy");
        QCOMPARE(bypassed.type(), QNetworkProxy::NoProxy);
        QCOMPARE(proxyFor(url).port(), m_proxy.port());
    }

    void everyCallGoesThroughTheProxy_data() {
        QTest::addColumn<CallKind>("kind");
        QTest::addColumn<QByteArray>("required"); // the proxy's password; empty: none asked
        QTest::addColumn<QString>("given");       // the client's --proxy-user
        QTest::addColumn<bool>("passes");
        const struct {
            const char *name;
            QByteArray required;
            QString given;
            bool passes;
        } cases[] = {
            {"open proxy", {}, {}, true},
            {"right password", "secret", u"ann:secret"_s, true},
            {"wrong password", "secret", u"ann:guess"_s, false},
            {"no password", "secret", {}, false},
        };
        // Crosses each kind of call with the four credential cases, giving rows named by kind and
        // case.
        for (const auto &[kindName, kind] : allCallKinds()) {
            for (const auto &c : cases)
                QTest::addRow("%s, %s", kindName, c.name)
                    << kind << c.required << c.given << c.passes;
        }
    }

    void everyCallGoesThroughTheProxy() {
        QFETCH(CallKind, kind);
        QFETCH(QByteArray, required);
        QFETCH(QString, given);
        QFETCH(bool, passes);

        // Set in every row, since the proxy outlives the row and would otherwise keep the previous
        // demand. Empty values mean an open proxy.
        m_proxy.requireCredentials(required.isEmpty() ? QByteArray() : "ann", required);
        ServiceConfig config;
        config.apiRoot = u"https://drive.test:%1/api/"_s.arg(m_server.port());
        config.scrambleOffset = kCallOffset;
        config.extraCaCertificates = {TestServer::caCertificate()};
        config.proxyUser = given;
        APIService service(config);
        // Connected before the call so that no request for credentials is missed. Only a row with
        // a demanded password and none given expects one; a wrong password is reported as an error
        // without asking.
        QSignalSpy asked(service.proxyCredentials(), &ProxyCredentials::credentialsNeeded);

        // Both records grow over the whole suite, so each row compares against the counts from
        // before its call.
        const int requestsBefore = int(m_server.requests().size());
        const qsizetype tunnelsBefore = m_proxy.tunnels().size();
        const CallOutcome outcome = runCall(service, kind, this);
        QVERIFY(outcome.done);
        if (passes) {
            QVERIFY2(!outcome.error,
                     qPrintable(outcome.error ? outcome.error->description : QString()));
            // Exactly one request may arrive, while the tunnels need only have grown.
            QCOMPARE(m_server.requests().size(), requestsBefore + 1);
            QCOMPARE(m_server.requests().constLast().path, "/api/" + endpointOf(kind));
            QVERIFY(m_proxy.tunnels().size() > tunnelsBefore);
            // The proxy is given the host name, not an address, as only it can resolve
            // "drive.test".
            QCOMPARE(m_proxy.tunnels().constLast(),
                     "drive.test:" + QByteArray::number(m_server.port()));
            QCOMPARE(asked.size(), 0);
            return;
        }
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->kind, ServiceError::Kind::Transport);
        QCOMPARE(outcome.error->networkError, QNetworkReply::ProxyAuthenticationRequiredError);
        QVERIFY2(outcome.error->description.contains(u"proxy"_s, Qt::CaseInsensitive),
                 qPrintable(outcome.error->description));
        // The error text may be shown or logged, so the password that was tried must not appear in
        // it.
        QVERIFY2(!outcome.error->description.contains(u"guess"_s),
                 qPrintable(outcome.error->description));
        // The refusal came from the proxy, so nothing may have reached the service.
        QCOMPARE(m_server.requests().size(), requestsBefore);
        // Without credentials the user is asked, once.
        QCOMPARE(asked.size(), given.isEmpty() ? 1 : 0);
    }

private:
    TestServer m_server{TestServer::Scheme::Https};
    ConnectProxy m_proxy;
};

QTEST_GUILESS_MAIN(ProxyTest)
#include "tst_proxy.moc"

// SPDX-License-Identifier: Apache-2.0
// File downloads run on network managers of their own, beside the envelope calls' one: they
// still behave as one client (the same cookies), and they spread over the managers so that
// downloads running together do not share one network thread.
#include "service/APIService.h"
#include "service/TransferNetworks.h"

#include <QNetworkReply>
#include <QPointer>

#include "CallKinds.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

class TransferCallsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(m_server.isListening(), qPrintable(m_server.errorString())); }

    void aCookieTheServiceSetGoesWithEveryCall_data() { addCallKindRows(); }

    void aCookieTheServiceSetGoesWithEveryCall() {
        QFETCH(CallKind, kind);
        for (const auto &[name, each] : allCallKinds())
            m_server.setRoute("/api/" + endpointOf(each), goodReplyFor(each));
        m_server.setRoute(
            "/api/viewAll.php",
            goodReplyFor(CallKind::Listing).withHeader("Set-Cookie", "visit=42; Path=/"));
        APIService service(config());
        QVERIFY(runCall(service, CallKind::Listing, this).done);
        m_server.setRoute("/api/viewAll.php", goodReplyFor(CallKind::Listing));

        const CallOutcome outcome = runCall(service, kind, this);
        QVERIFY(outcome.done);
        QVERIFY2(!outcome.error,
                 qPrintable(outcome.error ? outcome.error->description : QString()));
        QCOMPARE(m_server.requests().constLast().path, "/api/" + endpointOf(kind));
        QCOMPARE(m_server.requests().constLast().header("Cookie"), "visit=42");
    }

    // Running together, each takes a manager of its own, up to the limit; one alone (the
    // command line's single download) makes only one; a finished one's manager is used again.
    void downloadsTogetherTakeAManagerEach() {
        m_server.setRoute("/api/slow", Reply::raw("body").withDelay(300));
        int configured = 0;
        TransferNetworks networks(3, [&](QNetworkAccessManager &) { ++configured; });
        QList<QPointer<QNetworkReply>> replies;
        QSet<QNetworkAccessManager *> used;
        const auto sendOne = [&] {
            QNetworkReply *reply = networks.send([&](QNetworkAccessManager &network) {
                used.insert(&network);
                return network.get(QNetworkRequest(QUrl(m_server.apiRoot() + u"slow"_s)));
            });
            connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
            replies.append(reply);
        };
        const auto allGone = [&] {
            return std::all_of(replies.cbegin(), replies.cend(),
                               [](const QPointer<QNetworkReply> &r) { return r.isNull(); });
        };

        sendOne();
        QCOMPARE(networks.managerCount(), 1);
        QTRY_VERIFY(allGone());
        sendOne();
        QCOMPARE(networks.managerCount(), 1);
        for (int i = 0; i < 4; ++i)
            sendOne();
        QCOMPARE(networks.managerCount(), 3);
        QCOMPARE(configured, 3);
        QCOMPARE(used.size(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(allGone(), 5000);
    }

private:
    ServiceConfig config() const {
        ServiceConfig config;
        config.apiRoot = m_server.apiRoot();
        config.scrambleOffset = kCallOffset;
        return config;
    }

    TestServer m_server;
};

QTEST_GUILESS_MAIN(TransferCallsTest)
#include "tst_transfercalls.moc"

// SPDX-License-Identifier: Apache-2.0
#include "service/APIService.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include "JsonText.h"
#include "TestServer.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// Drives APIService against a TestServer and checks both sides: what the server recorded and what
// the completion delivered. A typical test sets a reply, builds the service with configFor, starts
// a request with an Outcome's handler and waits, since the completion arrives through the event
// loop and the Outcome is empty until then. Replies are wrapped with the same offset that
// configFor gives the service, and the two must match for an envelope to decode. Tests about
// something that must not happen check the server's request list, or run a second call as a
// witness that enough time has passed.
constexpr int kOffset = 3;

ServiceConfig configFor(const TestServer &server) {
    ServiceConfig config;
    config.apiRoot = server.apiRoot();
    config.scrambleOffset = kOffset;
    // Added for plain HTTP servers too, where it plays no part. With an HTTPS server it is what
    // makes the test certificate acceptable.
    config.extraCaCertificates = {TestServer::caCertificate()};
    return config;
}

// Runs one call and waits for its completion.
template <typename T> struct Outcome {
    // Filled by a failed call as well. Tests therefore ask two things: wait() for whether the call
    // ended, then *reply for whether it succeeded.
    std::optional<ServiceReply<T>> reply;
    QThread *thread = nullptr;

    bool wait(int timeoutMs = 10000) {
        // Keeps the event loop running while it waits, which the network and the completion need.
        // On timeout it returns false and reply stays empty.
        return QTest::qWaitFor([this] { return reply.has_value(); }, timeoutMs);
    }
    ReplyHandler<T> handler() {
        // Captures this, so the Outcome must stay alive, and in the same place, until the call has
        // completed.
        return [this](ServiceReply<T> r) {
            // Recorded so tests can check that the completion came back on the thread that made
            // the call.
            thread = QThread::currentThread();
            reply = std::move(r);
        };
    }
};

} // namespace

// Lets a Reply be a column in the test tables; the declaration has to stand outside any namespace.
Q_DECLARE_METATYPE(quorvel::testing::Reply)

class APIServiceTest : public QObject {
    Q_OBJECT

private slots:
    // Each value holds something that form encoding could damage: separators, signs with a meaning
    // of their own, or text outside ASCII.
    void formValuesReachTheServiceExactly_data() {
        QTest::addColumn<QString>("value");
        QTest::addRow("ampersand") << u"Tom & Jerry.txt"_s;
        // Form decoders read a bare plus as a space, so it has to be escaped to come back as a
        // plus.
        QTest::addRow("plus") << u"a+b.txt"_s;
        QTest::addRow("equals") << u"x=1"_s;
        // If the percent sign were left alone, the server would decode %41 to A.
        QTest::addRow("percent") << u"100% sure %41"_s;
        QTest::addRow("hash") << u"#1 draft"_s;
        QTest::addRow("accents") << u"Ça été déjà vu"_s;
        // An e followed by a combining accent must not be merged into the single character é, or
        // it would name a different text.
        QTest::addRow("decomposed accent") << u"Cafe\u0301"_s;
        QTest::addRow("emoji") << u"📁 photos 😀"_s;
        QTest::addRow("reserved kept") << u"a/b?c:d@e!$'()*,;~-._"_s;
        QTest::addRow("empty") << QString();
    }

    void formValuesReachTheServiceExactly() {
        QFETCH(QString, value);
        TestServer server;
        server.setDefaultReply(Reply::envelope(J("{'status':true,'data':'ok'}"), kOffset));
        APIService service(configFor(server));
        Outcome<QString> outcome;
        service.request<QString>(u"newDir.php"_s, {{u"token"_s, u"T"_s}, {u"dir"_s, value}}, this,
                                 outcome.handler());
        QVERIFY(outcome.wait());
        QVERIFY(*outcome.reply);
        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest request = server.requests().constFirst();
        // formFields() gives the values back in decoded form, so this compares the full round trip
        // with the original text.
        QCOMPARE(request.formFields().value(u"dir"_s), value);
        QCOMPARE(request.formFields().value(u"token"_s), u"T"_s);
        // Only the bytes the rule keeps may appear unescaped in the body.
        for (char c : request.body)
            QVERIFY2(QByteArrayView("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                    "0123456789-._~!$'()*,;:@/?%=&")
                         .contains(c),
                     request.body.constData());
    }

    void requestShape() {
        TestServer server;
        server.setDefaultReply(Reply::envelope(J("{'status':true}"), kOffset));
        APIService service(configFor(server));
        Outcome<ViewAllData> outcome;
        service.request<ViewAllData>(u"viewAll.php"_s, {{u"token"_s, u"T"_s}, {u"dir"_s, u"A B"_s}},
                                     this, outcome.handler());
        QVERIFY(outcome.wait());
        const RecordedRequest request = server.requests().constFirst();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.path, "/api/viewAll.php");
        QCOMPARE(request.header("Content-Type"), "application/x-www-form-urlencoded");
        // The order of the fields is not promised, so both are accepted. The space must be sent as
        // %20, not as a plus.
        QVERIFY(request.body == "dir=A%20B&token=T" || request.body == "token=T&dir=A%20B");
        QCOMPARE(outcome.thread, QThread::currentThread());
    }

    void replies_data() {
        QTest::addColumn<Reply>("reply");
        // -2 stands for a failure of either decoding kind; values from 0 up are a
        // ServiceError::Kind cast to int, as the column holds plain integers.
        QTest::addColumn<int>("kind"); // -1: an envelope comes back
        QTest::addColumn<bool>("success");

        QTest::addRow("success") << Reply::envelope(J("{'status':true,'data':'x'}"), kOffset) << -1
                                 << true;
        // The call worked and the service said no. That comes back as an envelope whose
        // isSuccess() is false, not as an error.
        QTest::addRow("status false is not an error")
            << Reply::envelope(J("{'status':false,'errMsg':'no'}"), kOffset) << -1 << false;
        // The HTTP status does not decide the result: a 500 with a readable envelope is still
        // delivered as an envelope.
        QTest::addRow("error status still decoded")
            << Reply::envelope(J("{'status':true}"), kOffset).withStatus(500) << -1 << true;
        QTest::addRow("html error page") << Reply::htmlError(500) << -2 << false;
        QTest::addRow("empty body")
            << Reply::raw({}, "text/plain") << int(ServiceError::Kind::Json) << false;
        QTest::addRow("connection closed before headers")
            << Reply::closeBeforeHeaders() << int(ServiceError::Kind::Transport) << false;
        // Some bytes did arrive, yet the failure must be reported as one of transport and not of
        // decoding.
        QTest::addRow("body cut off")
            << Reply::cutOff("QUJD", 4000) << int(ServiceError::Kind::Transport) << false;
        // The byte FF never occurs in UTF-8, so this body fails before there is any JSON to parse.
        QTest::addRow("invalid UTF-8") << Reply::raw("\xff\xfe", "text/plain")
                                       << int(ServiceError::Kind::CannotDecodeRawData) << false;
    }

    void replies() {
        QFETCH(Reply, reply);
        QFETCH(int, kind);
        QFETCH(bool, success);
        TestServer server;
        server.setDefaultReply(reply);
        APIService service(configFor(server));
        Outcome<QString> outcome;
        service.request<QString>(u"delete.php"_s, {{u"token"_s, u"T"_s}}, this, outcome.handler());
        QVERIFY(outcome.wait());
        const auto &result = *outcome.reply;
        if (kind == -1) {
            // The message is chosen by a conditional because error() is meaningful only when the
            // call failed.
            QVERIFY2(result, result ? "" : qPrintable(result.error().description));
            QCOMPARE(result->isSuccess(), success);
        } else if (kind == -2) {
            QVERIFY(!result);
            // Which of the two steps rejects the page is left open; what matters is that it never
            // becomes an envelope.
            QVERIFY(result.error().kind == ServiceError::Kind::CannotDecodeRawData ||
                    result.error().kind == ServiceError::Kind::Json);
        } else {
            QVERIFY(!result);
            QCOMPARE(int(result.error().kind), kind);
            QVERIFY(!result.error().description.isEmpty());
        }
    }

    void httpsNeedsTrustedCertificate() {
        TestServer server(TestServer::Scheme::Https);
        // A server that failed to start would make both calls fail, so its own error is shown
        // first.
        QVERIFY2(server.isListening(), qPrintable(server.errorString()));
        server.setDefaultReply(Reply::envelope(J("{'status':true}"), kOffset));

        APIService trusting(configFor(server));
        Outcome<QString> ok;
        trusting.request<QString>(u"x.php"_s, {}, this, ok.handler());
        QVERIFY(ok.wait());
        QVERIFY(*ok.reply);

        ServiceConfig untrusting = configFor(server);
        // Same server, same reply; the missing CA is the one difference, so a refusal here can be
        // put down to trust.
        untrusting.extraCaCertificates.clear();
        APIService strict(untrusting);
        Outcome<QString> refused;
        strict.request<QString>(u"x.php"_s, {}, this, refused.handler());
        QVERIFY(refused.wait());
        QVERIFY(!*refused.reply);
        // Naming the exact error rules out a call that failed for some unrelated reason, such as a
        // refused connection.
        QCOMPARE(refused.reply->error().networkError, QNetworkReply::SslHandshakeFailedError);
    }

    // A redirect is followed within the same origin and refused towards another. Codes 307 and 308
    // repeat the POST with its body, so following one elsewhere would hand the form fields, token
    // included, to another server.
    void redirects_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sameOrigin");
        QTest::addColumn<bool>("followed");
        QTest::addRow("302 same origin") << 302 << true << true;
        QTest::addRow("308 same origin") << 308 << true << true;
        QTest::addRow("302 other origin") << 302 << false << false;
        QTest::addRow("307 other origin keeps the body home") << 307 << false << false;
    }

    void redirects() {
        QFETCH(int, status);
        QFETCH(bool, sameOrigin);
        QFETCH(bool, followed);
        TestServer server;
        TestServer elsewhere;
        // With sameOrigin the target is the first server itself. Otherwise it is a second
        // TestServer, which counts as another origin.
        TestServer &target = sameOrigin ? server : elsewhere;
        // The target would answer with a success, so a refused redirect fails because it was not
        // followed and not because of a bad answer.
        target.setRoute("/api/moved.php", Reply::envelope(J("{'status':true}"), kOffset));
        server.setRoute("/api/viewAll.php",
                        Reply::redirect(status, target.url(u"api/moved.php"_s).toEncoded()));
        APIService service(configFor(server));
        Outcome<QString> outcome;
        service.request<QString>(u"viewAll.php"_s, {{u"token"_s, u"SECRET"_s}}, this,
                                 outcome.handler());
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.reply->hasValue(), followed);
        // A failed result alone would not show this: the token must not have reached the other
        // server at all.
        if (!sameOrigin)
            QVERIFY(elsewhere.requests().isEmpty());
    }

    void httpsNeverRedirectsToHttp() {
        TestServer secure(TestServer::Scheme::Https);
        TestServer plain;
        plain.setDefaultReply(Reply::envelope(J("{'status':true}"), kOffset));
        // 307 keeps the method and the body, so following it would send the token unencrypted. The
        // plain server would answer with a success, which makes a followed redirect show up as a
        // failing test.
        secure.setDefaultReply(Reply::redirect(307, plain.url(u"api/x.php"_s).toEncoded()));
        APIService service(configFor(secure));
        Outcome<QString> outcome;
        service.request<QString>(u"x.php"_s, {{u"token"_s, u"SECRET"_s}}, this, outcome.handler());
        QVERIFY(outcome.wait());
        QVERIFY(!*outcome.reply);
        QVERIFY(plain.requests().isEmpty());
    }

    void badApiRootSendsNothing_data() {
        QTest::addColumn<QString>("apiRoot");
        // Wrong twice over: there is a space in the host, and 99999 is above the highest port,
        // 65535.
        QTest::addRow("not a URL") << u"https://exa mple.com:99999/api/"_s;
        QTest::addRow("no host") << u"api/"_s;
        // Plain HTTP does work for the local test servers used above, so it is the combination
        // with another host that is refused.
        QTest::addRow("plain http elsewhere") << u"http://drive.example.com/api/"_s;
        // The loopback host does not help when the scheme is neither http nor https.
        QTest::addRow("other scheme") << u"ftp://127.0.0.1/api/"_s;
    }

    void badApiRootSendsNothing() {
        QFETCH(QString, apiRoot);
        ServiceConfig config;
        config.apiRoot = apiRoot;
        APIService service(config);
        Outcome<QString> outcome;
        service.request<QString>(u"viewAll.php"_s, {}, this, outcome.handler());
        // Even a call that never reaches the network completes through its handler, so callers
        // need no separate path for this error.
        QVERIFY(outcome.wait());
        QVERIFY(!*outcome.reply);
        QCOMPARE(outcome.reply->error().kind, ServiceError::Kind::BadUrl);
    }

    void cancellationEndsTheCall() {
        TestServer server;
        // Without an answer the call stays open until it is cancelled.
        server.setDefaultReply(Reply::noReply());
        APIService service(configFor(server));
        Outcome<QString> outcome;
        CallHandle handle = service.request<QString>(u"viewAll.php"_s, {}, this, outcome.handler());
        // Makes sure the request has reached the server, so cancel() hits a call under way and not
        // one still being set up.
        QVERIFY(server.waitForRequests(1));
        QVERIFY(handle.isRunning());
        handle.cancel();
        // Cancelling does not silence the handler: it still runs, with an error for which
        // isCancellation() is true.
        QVERIFY(outcome.wait());
        QVERIFY(!*outcome.reply);
        QVERIFY(outcome.reply->error().isCancellation());
    }

    void destroyedContextGetsNoCompletion() {
        TestServer server;
        // The delay leaves time to delete the context between the arrival of the request and the
        // reply.
        server.setDefaultReply(Reply::envelope(J("{'status':true}"), kOffset).withDelay(100));
        APIService service(configFor(server));
        bool called = false;
        auto *context = new QObject;
        service.request<QString>(u"x.php"_s, {}, context,
                                 [&](ServiceReply<QString>) { called = true; });
        QVERIFY(server.waitForRequests(1));
        // Created before the event loop runs again, so the signal cannot pass unnoticed.
        QSignalSpy sent(&server, &TestServer::replySent);
        // The call was bound to this object; from here on its completion has nowhere to go and
        // must be dropped.
        delete context;
        QVERIFY(sent.wait());
        // A call made after the reply was out completes after that reply has been handled.
        server.setDefaultReply(Reply::envelope(J("{'status':true}"), kOffset));
        Outcome<QString> witness;
        service.request<QString>(u"x.php"_s, {}, this, witness.handler());
        QVERIFY(witness.wait());
        // If the completion had merely been late, checking straight after the reply was sent could
        // miss it; the finished witness call rules that out.
        QVERIFY(!called);
    }

    void largeReplyDecodedOffTheCallersThread() {
        QByteArray files = "[";
        // Twenty thousand entries make decoding slow enough to be seen as loop turns between
        // arrival and completion.
        for (int i = 0; i < 20000; ++i) {
            if (i)
                files += ',';
            files += J("{'filename':'file ") + QByteArray::number(i) +
                     J(".txt','filesize':1,'modified':2,'shared':false,'isfolder':false}");
        }
        files += ']';
        const QByteArray json = J("{'status':true,'data':{'files':") + files + "}}";
        TestServer server;
        server.setDefaultReply(Reply::envelope(json, kOffset));
        APIService service(configFor(server));

        // The caller's loop counts its turns. Decoded where the reply arrives, the completion
        // would run within the same turn as the arrival; decoded elsewhere, the loop goes on
        // turning meanwhile.
        int turns = 0;
        QTimer everyTurn;
        // An interval of zero fires once each time the loop has handled its pending events, which
        // makes it a counter of turns.
        everyTurn.setInterval(0);
        connect(&everyTurn, &QTimer::timeout, this, [&turns] { ++turns; });
        everyTurn.start();
        // Stays empty if the finished signal never comes, so a missing arrival is not mistaken for
        // turn 0.
        std::optional<int> turnsAtArrival;
        int turnsAtCompletion = -1;
        connect(service.network(), &QNetworkAccessManager::finished, this,
                [&] { turnsAtArrival = turns; });
        Outcome<ViewAllData> outcome;
        service.request<ViewAllData>(u"viewAll.php"_s, {}, this,
                                     [&, handler = outcome.handler()](ServiceReply<ViewAllData> r) {
                                         turnsAtCompletion = turns;
                                         handler(std::move(r));
                                     });
        QVERIFY(outcome.wait());
        everyTurn.stop();
        QVERIFY(*outcome.reply);
        QCOMPARE(outcome.reply->value().data->files->size(), 20000);
        QCOMPARE(outcome.thread, QThread::currentThread());
        // Must come before the comparison, which dereferences the optional.
        QVERIFY(turnsAtArrival);
        // Strictly more: an equal count would mean that the reply was decoded within the turn in
        // which it arrived.
        QVERIFY2(turnsAtCompletion > *turnsAtArrival,
                 qPrintable(u"%1 turns at arrival, %2 at completion"_s.arg(*turnsAtArrival)
                                .arg(turnsAtCompletion)));
        // The replies further down would otherwise run the arrival lambda again, though its
        // measurement is finished.
        disconnect(service.network(), &QNetworkAccessManager::finished, this, nullptr);

        // A context that goes away before the reply is whole hears nothing, however the decoding
        // ends. The reply trickles, so the context is surely gone before the body has arrived.
        bool called = false;
        auto *context = new QObject;
        server.enqueue(Reply::slowBody(Reply::envelope(json, kOffset).body(), 64 * 1024, 5));
        service.request<ViewAllData>(u"viewAll.php"_s, {}, context,
                                     [&](ServiceReply<ViewAllData>) { called = true; });
        // The count covers the whole test, so 2 means the request just made and not the first one.
        QVERIFY(server.waitForRequests(2));
        delete context;
        // The same reply to a live context shows when the decoded reply would have come.
        Outcome<ViewAllData> witness;
        server.enqueue(Reply::slowBody(Reply::envelope(json, kOffset).body(), 64 * 1024, 5));
        service.request<ViewAllData>(u"viewAll.php"_s, {}, this, witness.handler());
        // A longer limit than the default, because this body is sent in small pieces with pauses
        // between them.
        QVERIFY(witness.wait(30000));
        QVERIFY(*witness.reply);
        // Every decoding has ended and what it posted has been delivered.
        QThreadPool::globalInstance()->waitForDone();
        // waitForDone() does not run the event loop, so a completion posted by a worker thread
        // could still be sitting in the queue. Delivering it here lets a wrong call show up in the
        // check below.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!called);
    }

    void errorsNeverShowTheQuery() {
        TestServer server;
        server.setDefaultReply(Reply::closeBeforeHeaders());
        APIService service(configFor(server));
        QUrl url(server.apiRoot() + u"shareFile.php?token=SECRET-TOKEN"_s);
        // Uses the network manager directly, because transportError() takes the finished
        // QNetworkReply, which request() does not hand out.
        QNetworkReply *reply = service.network()->get(service.makeRequest(url));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait());
        // Pins down how Qt words its message: if it names the address at all, the token is in it.
        // The checks below then show that the description built from that reply leaves the token
        // out.
        QVERIFY(reply->errorString().contains(u"SECRET-TOKEN"_s) ||
                !reply->errorString().contains(u"shareFile"_s));
        const ServiceError error = transportError(reply);
        QVERIFY(!error.description.isEmpty());
        // Searches for the first part of the token alone, so a shortened copy of it would be
        // caught as well.
        QVERIFY2(!error.description.contains(u"SECRET"_s), qPrintable(error.description));
        reply->deleteLater();
    }

    void sharedInstance() {
        ServiceConfig config;
        config.apiRoot = u"https://127.0.0.1:1/api/"_s;
        APIService own(config);
        // Stores the address and not a copy, as the comparison below shows; the object remains a
        // local of this test.
        APIService::setShared(&own);
        QCOMPARE(APIService::shared(), &own);
        QCOMPARE(APIService::shared()->apiRoot(), config.apiRoot);
        // Cleared before own is destroyed at the end of the function, or shared() would return a
        // dangling pointer to later code.
        APIService::setShared(nullptr);
    }
};

QTEST_GUILESS_MAIN(APIServiceTest)
#include "tst_apiservice.moc"

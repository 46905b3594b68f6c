// SPDX-License-Identifier: Apache-2.0
#include "JsonText.h"
#include "ReplyBuilders.h"
#include "TestServer.h"
#include "service/Scrambling.h"
#include "servicewire/ScrambledReply.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using quorvel::testing::J;
using quorvel::testing::RecordedRequest;
using quorvel::testing::Reply;
using quorvel::testing::TestServer;

// Lets a Reply be a column in the test data tables, which store their cells by metatype. It stands
// outside the namespaces because the macro specialises a Qt template.
Q_DECLARE_METATYPE(quorvel::testing::Reply)

namespace {

using FieldMap = QMap<QString, QString>;

// A reply that has already finished does not emit again, so without the first check the spy would
// wait out the whole timeout. Client and server share this thread, and the event loop that wait()
// runs is what lets the server answer. False means the timeout passed.
bool waitFinished(QNetworkReply *reply, int timeoutMs = 10000) {
    return reply->isFinished() || QSignalSpy(reply, &QNetworkReply::finished).wait(timeoutMs);
}

// Gives 0 when no status line arrived, because the attribute is then an invalid QVariant.
int statusOf(const QNetworkReply *reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

// Runs each test twice, over plain HTTP and over TLS, through the global data table. Client and
// server share one thread, so a test has to wait through the event loop; a blocking call would
// stop both ends. Most tests script a server, send requests with m_nam, and then compare what the
// client received with what the server recorded.
class TestServerTest : public QObject {
    Q_OBJECT

private:
    // Reads the current row of initTestCase_data(), so it is valid while a test of this class
    // runs.
    TestServer::Scheme scheme() const {
        QFETCH_GLOBAL(TestServer::Scheme, scheme);
        return scheme;
    }

    // Trusts the generated CA the way the application will: as an extra CA, with verification on.
    QNetworkRequest request(const TestServer &server, const QString &pathAndQuery) const {
        QNetworkRequest request(server.url(pathAndQuery));
        if (server.scheme() == TestServer::Scheme::Https) {
            // The CA goes into this request's own configuration, not into the process default.
            // That is what allows httpsRejectsClientWithoutTheCa() to act as a client that does
            // not know the certificate.
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            ssl.addCaCertificates(TestServer::caCertificatePath());
            request.setSslConfiguration(ssl);
        }
        return request;
    }

    // The manager owns the reply, so tests do not delete it; it goes when cleanup() resets m_nam.
    QNetworkReply *get(const TestServer &server, const QString &pathAndQuery) {
        return m_nam->get(request(server, pathAndQuery));
    }

    // Renewed for each test function and data row. The manager caches connections, including
    // failed TLS ones, so a shared one would let one row's connections change the connection
    // counts of the next.
    std::unique_ptr<QNetworkAccessManager> m_nam;

private Q_SLOTS:
    // A global table: Qt Test repeats each test, with all its own rows, for each row given here.
    void initTestCase_data() {
        QTest::addColumn<TestServer::Scheme>("scheme");
        QTest::addRow("http") << TestServer::Scheme::Http;
        QTest::addRow("https") << TestServer::Scheme::Https;
    }

    void init() { m_nam = std::make_unique<QNetworkAccessManager>(); }
    void cleanup() { m_nam.reset(); }

    void listensOnLoopbackWithRandomPort() {
        TestServer first(scheme());
        // Both servers are alive together, so the system cannot give them the same port.
        TestServer second(scheme());
        QVERIFY2(first.isListening(), qPrintable(first.errorString()));
        QVERIFY(second.isListening());
        QVERIFY(first.port() != 0);
        QVERIFY(first.port() != second.port());
        QCOMPARE(first.baseUrl().host(), u"127.0.0.1"_s);
        QCOMPARE(first.baseUrl().scheme(),
                 scheme() == TestServer::Scheme::Https ? u"https"_s : u"http"_s);
        QCOMPARE(QUrl(first.apiRoot()), first.baseUrl().resolved(QUrl(u"api/"_s)));
    }

    // The target has no leading slash because it is resolved against the base URL; the test adds
    // the slash back when it compares rawTarget. The path column is what the server should record,
    // still percent-encoded, while the query column is decoded.
    void recordsRequests_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<FieldMap>("query");

        QTest::addRow("GET with encoded query")
            << "GET"_ba
            << "api/list?dir=%2FPhotos%20Trip&page=2"_ba << QByteArray() << "/api/list"_ba
            << FieldMap{{u"dir"_s, u"/Photos Trip"_s}, {u"page"_s, u"2"_s}};
        // A body that looks like the end of a head and a second request must stay one body.
        QTest::addRow("POST body with CRLFs and NUL")
            << "POST"_ba
            << "api/upload"_ba << QByteArray("\0\r\n\r\nGET /evil HTTP/1.1\r\nHost: x\r\n\r\n", 37)
            << "/api/upload"_ba << FieldMap();
        QTest::addRow("PUT json") << "PUT"_ba
                                  << "api/item/7"_ba << J("{'name':'a'}") << "/api/item/7"_ba
                                  << FieldMap();
        QTest::addRow("DELETE") << "DELETE"_ba
                                << "api/item/7"_ba << QByteArray() << "/api/item/7"_ba
                                << FieldMap();
        // "%20" and the final slash must both survive, since routes and path queues are looked up
        // by the undecoded path.
        QTest::addRow("custom method keeps encoded path")
            << "MKCOL"_ba
            << "dav/new%20folder/"_ba << QByteArray() << "/dav/new%20folder/"_ba << FieldMap();
        // 3 MiB and 17 bytes, 3145745 in all, so the body needs many reads and does not end on a
        // block boundary.
        QByteArray large(3 * 1024 * 1024 + 17, '\0');
        // The values run 0, 7, 14 and so on and repeat after 251 bytes. As 251 is prime, the
        // pattern never lines up with power-of-two buffers, and a lost, repeated or swapped block
        // shows in the comparison.
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char(i * 7 % 251);
        QTest::addRow("body larger than socket buffers")
            << "POST"_ba
            << "api/blob?part=1"_ba << large << "/api/blob"_ba << FieldMap{{u"part"_s, u"1"_s}};
    }

    void recordsRequests() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, path);
        QFETCH(FieldMap, query);

        TestServer server(scheme());
        server.setDefaultReply(Reply::raw("ok"));
        // Created before the request goes out, so that no signal is missed.
        QSignalSpy received(&server, &TestServer::requestReceived);

        QNetworkRequest req = request(server, QString::fromLatin1(target));
        req.setRawHeader("X-Quorvel-Probe", "MiXeD Value");
        if (!body.isEmpty())
            req.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream"_ba);
        QNetworkReply *reply = m_nam->sendCustomRequest(req, method, body);
        QVERIFY(waitFinished(reply));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), "ok"_ba);

        QCOMPARE(received.size(), 1);
        // requests() returns a copy. It needs a name here, because the reference taken from it
        // below would otherwise dangle at the end of its statement.
        const QList<RecordedRequest> requests = server.requests();
        QCOMPARE(requests.size(), 1);
        const RecordedRequest &recorded = requests.constFirst();
        QCOMPARE(recorded.method, method);
        QCOMPARE(recorded.path, path);
        // The target keeps its query and its encoding, e.g.
        // "/api/list?dir=%2FPhotos%20Trip&page=2", whereas path stops before the '?'.
        QCOMPARE(recorded.rawTarget, '/' + target);
        FieldMap recordedQuery;
        // FullyDecoded turns "%2FPhotos%20Trip" into "/Photos Trip". Collecting the items in a map
        // makes the comparison independent of their order.
        for (const auto &[key, value] : recorded.query.queryItems(QUrl::FullyDecoded))
            recordedQuery.insert(key, value);
        QCOMPARE(recordedQuery, query);
        // The sizes are compared first and the contents with QVERIFY, so a failure on the 3 MiB
        // row reports two numbers and does not dump the bytes.
        QCOMPARE(recorded.body.size(), body.size());
        QVERIFY(recorded.body == body);
        // Names match in either case, while the value must keep the case it was sent in.
        QCOMPARE(recorded.header("x-quorvel-probe"), "MiXeD Value"_ba);
        QCOMPARE(recorded.header("X-QUORVEL-PROBE"), "MiXeD Value"_ba);
        // The port belongs in Host because it is not the scheme's default one.
        QCOMPARE(recorded.header("Host"), "127.0.0.1:" + QByteArray::number(server.port()));
        QVERIFY(!recorded.hasHeader("X-Not-Sent"));
        QCOMPARE(recorded.header("X-Not-Sent"), QByteArray());

        // The call that hands over the request also empties the record, as the next line checks.
        QCOMPARE(server.takeRequests().size(), 1);
        QVERIFY(server.requests().isEmpty());
    }

    void decodesFormFields_data() {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<FieldMap>("fields");

        QTest::addRow("plain pairs") << "user=alice&pass=secret"_ba
                                     << FieldMap{{u"user"_s, u"alice"_s}, {u"pass"_s, u"secret"_s}};
        QTest::addRow("plus is a space")
            << "q=hello+big+world"_ba << FieldMap{{u"q"_s, u"hello big world"_s}};
        // Works because '+' is replaced before percent-decoding: "1%2B1%3D2" holds no raw plus,
        // and its "%2B" becomes one afterwards, giving "1+1=2".
        QTest::addRow("encoded plus stays a plus")
            << "sum=1%2B1%3D2"_ba << FieldMap{{u"sum"_s, u"1+1=2"_s}};
        // "%26" and "%3D" are decoded after the text has been split, so they end neither the pair
        // nor the name.
        QTest::addRow("ampersand, equals and hash in a value")
            << "t=Tom%26Jerry%3D%23"_ba << FieldMap{{u"t"_s, u"Tom&Jerry=#"_s}};
        QTest::addRow("percent sign") << "p=100%25+sure"_ba << FieldMap{{u"p"_s, u"100% sure"_s}};
        QTest::addRow("encoded space") << "s=a%20b"_ba << FieldMap{{u"s"_s, u"a b"_s}};
        // Each accented letter takes two bytes, e.g. "%C3%A8" for è, so the bytes have to be
        // joined before they are read as UTF-8.
        QTest::addRow("accented letters")
            << "n=Cr%C3%A8me+br%C3%BBl%C3%A9e"_ba << FieldMap{{u"n"_s, u"Crème brûlée"_s}};
        QTest::addRow("lower-case hex") << "n=%c3%a9t%c3%a9"_ba << FieldMap{{u"n"_s, u"été"_s}};
        // Four bytes for each emoji, which become a surrogate pair in the QString.
        QTest::addRow("emoji") << "e=%F0%9F%98%80%F0%9F%93%81"_ba
                               << FieldMap{{u"e"_s, u"\U0001F600\U0001F4C1"_s}};
        QTest::addRow("encoded name")
            << "file+name%5B%5D=x"_ba << FieldMap{{u"file name[]"_s, u"x"_s}};
        QTest::addRow("value containing raw equals")
            << "token=a=b=="_ba << FieldMap{{u"token"_s, u"a=b=="_s}};
        // "flag" has no '=' and gets a null string, while "empty=" decodes to an empty one.
        // QString treats the two as equal, so this row does not tell them apart.
        QTest::addRow("missing and empty values")
            << "flag&empty="_ba << FieldMap{{u"flag"_s, QString()}, {u"empty"_s, QString()}};
        // Leading, doubled and trailing '&' leave empty pieces after the split; without the skip
        // they would add an entry with an empty name.
        QTest::addRow("empty pairs skipped")
            << "&a=1&&b=2&"_ba << FieldMap{{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}};
        QTest::addRow("repeated name keeps last") << "k=1&k=2"_ba << FieldMap{{u"k"_s, u"2"_s}};
        QTest::addRow("empty body") << QByteArray() << FieldMap();
    }

    void decodesFormFields() {
        QFETCH(QByteArray, encoded);
        QFETCH(FieldMap, fields);

        TestServer server(scheme());
        // An empty type means no Content-Type header, as suits a status that carries no body.
        server.setDefaultReply(Reply::raw({}, {}, 204));
        QNetworkRequest req = request(server, u"api/login"_s);
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded"_ba);
        QNetworkReply *reply = m_nam->post(req, encoded);
        QVERIFY(waitFinished(reply));
        QCOMPARE(reply->error(), QNetworkReply::NoError);

        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest recorded = server.requests().constFirst();
        // The raw body must arrive just as it was posted; this shows that the decoding checked
        // next happens in formFields() and not in the client.
        QCOMPARE(recorded.body, encoded);
        QCOMPARE(recorded.formFields(), fields);
    }

    // Sets up all the sources of a reply at once and drains them one by one, so each fetch shows
    // which source comes next. The route is registered first, yet it must wait until both queues
    // have nothing left for "/a".
    void answersInScriptOrder() {
        TestServer server(scheme());
        server.setRoute("/a", Reply::raw("route"));
        server.enqueue(Reply::raw("queued-any-1"));
        server.enqueue(Reply::raw("queued-any-2"));
        server.enqueue("/a", Reply::raw("queued-a"));
        server.setHandler([](const RecordedRequest &request) {
            return Reply::raw("handled " + request.path + ' ' + request.header("X-Step"));
        });

        // Sends one request and returns status and body in one string. The step number goes along
        // as a header, which the handler echoes, so a reply can be matched to its request. A
        // timeout returns a text of its own, which then shows up in the failed comparison.
        const auto fetch = [&](const QString &path, QByteArray step) {
            QNetworkRequest req = request(server, path);
            req.setRawHeader("X-Step", step);
            QNetworkReply *reply = m_nam->get(req);
            if (!waitFinished(reply))
                return "(timed out)"_ba;
            return QByteArray::number(statusOf(reply)) + ' ' + reply->readAll();
        };

        // The queue for "/a" goes before the general one, although it was filled last.
        QCOMPARE(fetch(u"a"_s, "1"), "200 queued-a"_ba);
        QCOMPARE(fetch(u"b"_s, "2"), "200 queued-any-1"_ba);
        // The path queue is now empty, so the second general entry is used, still ahead of the
        // route. The query plays no part in the lookup: "a?x=1" counts as "/a".
        QCOMPARE(fetch(u"a?x=1"_s, "3"), "200 queued-any-2"_ba);
        // Both queues are used up. Unlike a queued reply, the route is not consumed, so it answers
        // this step and the next.
        QCOMPARE(fetch(u"a"_s, "4"), "200 route"_ba);
        QCOMPARE(fetch(u"a"_s, "5"), "200 route"_ba);
        // "/b" has no route, so the request reaches the handler.
        QCOMPARE(fetch(u"b"_s, "6"), "200 handled /b 6"_ba);

        // An empty std::function tests false in respond(), which takes the handler out of the
        // order again.
        server.setHandler({});
        server.removeRoute("/a");
        const QByteArray fallback = fetch(u"a"_s, "7");
        QVERIFY2(fallback.startsWith("404 <!DOCTYPE html>"), fallback.constData());
        server.setDefaultReply(Reply::raw("default", "text/plain", 410));
        QCOMPARE(fetch(u"a"_s, "8"), "410 default"_ba);
        // One record for each fetch, whichever source answered it.
        QCOMPARE(server.requests().size(), 8);
    }

    void repliesCarryStatusHeadersAndBody_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("bodyContains");
        QTest::addColumn<QByteArray>("extraHeader");
        QTest::addColumn<QByteArray>("extraValue");

        QTest::addRow("raw defaults") << Reply::raw("abc") << 200 << "application/octet-stream"_ba
                                      << "abc"_ba << QByteArray() << QByteArray();
        QTest::addRow("raw with type and status")
            << Reply::raw(J("{'id':1}"), "application/json", 201) << 201 << "application/json"_ba
            << J("{'id':1}") << QByteArray() << QByteArray();
        QTest::addRow("extra header")
            << Reply::raw("x").withHeader("ETag", "\"v1\"") << 200 << "application/octet-stream"_ba
            << "x"_ba
            << "ETag"_ba
            << "\"v1\""_ba;
        // A duplicate would reach the client as "application/octet-stream, text/csv".
        QTest::addRow("header replaces content type")
            << Reply::raw("a,b").withHeader("content-type", "text/csv") << 200 << "text/csv"_ba
            << "a,b"_ba << QByteArray() << QByteArray();
        // The body and type from raw() stay, and the client reads 410 as a number although
        // reasonPhrase() has no phrase for it.
        QTest::addRow("status changed afterwards")
            << Reply::raw("gone").withStatus(410) << 410 << "application/octet-stream"_ba
            << "gone"_ba << QByteArray() << QByteArray();
        QTest::addRow("html error default")
            << Reply::htmlError() << 500 << "text/html; charset=UTF-8"_ba
            << "500 Internal Server Error"_ba << QByteArray() << QByteArray();
        QTest::addRow("html error 503") << Reply::htmlError(503).withHeader("Retry-After", "3")
                                        << 503 << "text/html; charset=UTF-8"_ba
                                        << "<html>"_ba
                                        << "Retry-After"_ba
                                        << "3"_ba;
        QTest::addRow("not found") << Reply::notFound() << 404 << "text/html; charset=UTF-8"_ba
                                   << "404 Not Found"_ba << QByteArray() << QByteArray();
    }

    void repliesCarryStatusHeadersAndBody() {
        QFETCH(Reply, reply);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, bodyContains);
        QFETCH(QByteArray, extraHeader);
        QFETCH(QByteArray, extraValue);

        TestServer server(scheme());
        // A route can be used again, so a repeated request would get the same reply.
        server.setRoute("/r", reply);
        QNetworkReply *networkReply = get(server, u"r"_s);
        QVERIFY(waitFinished(networkReply));
        // The error is not checked because Qt reports 4xx and 5xx as errors too, though here they
        // are the expected answers.
        QCOMPARE(statusOf(networkReply), status);
        QCOMPARE(networkReply->rawHeader("Content-Type"), contentType);
        const QByteArray body = networkReply->readAll();
        QVERIFY2(body.contains(bodyContains), body.constData());
        // The announced length must match the body that arrived, including the page that
        // htmlError() builds.
        QCOMPARE(networkReply->rawHeader("Content-Length"), QByteArray::number(body.size()));
        if (!extraHeader.isEmpty())
            QCOMPARE(networkReply->rawHeader(extraHeader), extraValue);
    }

    void envelopeUnscramblesToBase64_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("lineLength");

        const QByteArray listing =
            J("{'status':'ok','files':[{'name':'Crème brûlée.txt','size':12},"
              "{'name':'\\u00e9t\\u00e9 📁','size':0}],'note':'a line long enough to wrap twice'}");
        QTest::addRow("offset 0 keeps text") << listing << 0 << 76;
        QTest::addRow("small offset, default lines") << listing << 3 << 76;
        // A line length of 0 means no line breaks at all.
        QTest::addRow("one line") << listing << 17 << 0;
        QTest::addRow("short lines") << listing << 500 << 10;
        // 0x1F000 is above 0xFFFF, where a code point takes four bytes in UTF-8 and two QChars in
        // a QString, so decoding one QChar at a time would fail here.
        QTest::addRow("offset into supplementary planes") << listing << 0x1F000 << 76;
        // Its base64 is "e30=", a single short line that ends in a padding sign.
        QTest::addRow("empty object") << "{}"_ba << 42 << 76;
    }

    void envelopeUnscramblesToBase64() {
        QFETCH(QByteArray, json);
        QFETCH(int, offset);
        QFETCH(int, lineLength);

        TestServer server(scheme());
        server.setRoute("/api/list", Reply::envelope(json, offset, lineLength));
        QNetworkReply *reply = get(server, u"api/list"_s);
        QVERIFY(waitFinished(reply));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(statusOf(reply), 200);
        QVERIFY(reply->rawHeader("Content-Type").startsWith("text/plain"));

        // The order matters: the bytes are first read as UTF-8, then unscrambled with the same
        // offset, and then the line breaks are removed, since those were scrambled along with the
        // text.
        QString text = quorvel::plusDecode(QString::fromUtf8(reply->readAll()), offset);
        text.remove(u'\n');
        QCOMPARE(text.toLatin1(), json.toBase64());
        // Going all the way back to the JSON also shows that its non-ASCII bytes survived.
        QCOMPARE(QByteArray::fromBase64(text.toLatin1()), json);
    }

    void scramblePaddingComesBackAsPadding_data() {
        QTest::addColumn<QByteArray>("padding");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("lineLength");

        QTest::addRow("spaces, wrapped") << "  "_ba << 9 << 20;
        QTest::addRow("tab and CR, wrapped") << "\t\r"_ba << 1000 << 8;
        QTest::addRow("spaces, one line") << " "_ba << 9 << 0;
        QTest::addRow("no padding, wrapped") << QByteArray() << 5 << 16;
        QTest::addRow("no padding, one line") << QByteArray() << 5 << 0;
    }

    void scramblePaddingComesBackAsPadding() {
        QFETCH(QByteArray, padding);
        QFETCH(int, offset);
        QFETCH(int, lineLength);

        const QByteArray json = J("{'files':[{'name':'naïve 🙂.txt','size':1024}],'more':true}");
        const QByteArray scrambled = quorvel::testing::scramble(json, offset, lineLength, padding);
        // Without padding there is no layout to look for; the helper must then give byte for byte
        // what the service's own function gives.
        if (padding.isEmpty()) {
            QCOMPARE(scrambled, quorvel::scrambleReply(json, offset, lineLength));
            return;
        }

        const QString pad = QString::fromLatin1(padding);
        const QString text = quorvel::plusDecode(QString::fromUtf8(scrambled), offset);
        QVERIFY(text.startsWith(pad));
        QVERIFY(text.endsWith(pad));
        const QStringList lines = text.split(u'\n');
        // The JSON is 62 bytes, so its base64 is 84 characters. In lines of 20 that makes 5
        // pieces, and as each is followed by a break the split gives 6 parts; one unbroken line
        // gives 1.
        QCOMPARE(lines.size() > 2, lineLength > 0);
        // Each piece has padding on both sides. The part after the last break is the padding
        // alone, which starts and ends with itself and so passes too.
        for (const QString &line : lines) {
            if (lines.size() > 1)
                QVERIFY2(line.startsWith(pad) && line.endsWith(pad), qPrintable(line));
        }
        QString stripped = text;
        stripped.remove(u'\n');
        // Space, tab and CR are not in the base64 alphabet, so removing them character by
        // character takes nothing from the data.
        for (const QChar c : pad)
            stripped.remove(c);
        QCOMPARE(stripped.toLatin1(), json.toBase64());
    }

    void slowBodyArrivesInChunks() {
        TestServer server(scheme());
        // 40 bytes, sent 8 at a time in 5 chunks.
        const QByteArray body = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
        server.setRoute("/slow", Reply::slowBody(body, 8, 80));

        QElapsedTimer clock;
        clock.start();
        QNetworkReply *reply = get(server, u"slow"_s);
        QByteArray received;
        QList<qint64> announcedAtRead;
        // Notes the announced length at each read. The number of entries shows how many separate
        // deliveries there were, and the first entry shows that the length was known before the
        // body was complete.
        connect(reply, &QNetworkReply::readyRead, this, [&] {
            announcedAtRead.append(
                reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
            received += reply->readAll();
        });
        QVERIFY(waitFinished(reply));
        // Picks up what may have arrived with the end of the reply.
        received += reply->readAll();

        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(received, body);
        // Five chunks 80 ms apart; under load some may merge, but never all of them.
        QVERIFY2(announcedAtRead.size() >= 3, QByteArray::number(announcedAtRead.size()));
        QCOMPARE(announcedAtRead.constFirst(), qint64(body.size()));
        // Five chunks have four gaps, 4 * 80 = 320 ms. Of these 20 ms are allowed for timer
        // inaccuracy, so the limit is 300 ms.
        QVERIFY2(clock.elapsed() >= 4 * 80 - 20, QByteArray::number(clock.elapsed()));
    }

    void brokenRepliesGiveErrors_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QByteArray>("partialBody");

        // The 15 bytes are a valid start of the body, so the client has to receive them although
        // the reply ends in an error.
        QTest::addRow("cut off mid-body")
            << Reply::cutOff("only part of it", 1000) << "only part of it"_ba;
        QTest::addRow("closed before headers") << Reply::closeBeforeHeaders() << QByteArray();
    }

    void brokenRepliesGiveErrors() {
        QFETCH(Reply, reply);
        QFETCH(QByteArray, partialBody);

        TestServer server(scheme());
        // A route, not a queue: Qt resends a request whose connection closed before any answer.
        server.setRoute("/broken", reply);
        QNetworkReply *networkReply = get(server, u"broken"_s);
        QByteArray received;
        // Collects the bytes as they come, so the partial body is compared in full even if it
        // arrives in several reads.
        connect(networkReply, &QNetworkReply::readyRead, this,
                [&] { received += networkReply->readAll(); });
        QVERIFY(waitFinished(networkReply));
        received += networkReply->readAll();
        QCOMPARE(networkReply->error(), QNetworkReply::RemoteHostClosedError);
        QCOMPARE(received, partialBody);
        // No exact count, because a resent request is recorded as well.
        QVERIFY(!server.requests().isEmpty());
    }

    void redirectCarriesLocation_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("absolute");

        QTest::addRow("301 relative") << 301 << false;
        QTest::addRow("302 absolute") << 302 << true;
        QTest::addRow("307 relative") << 307 << false;
        QTest::addRow("308 absolute") << 308 << true;
    }

    void redirectCarriesLocation() {
        QFETCH(int, status);
        QFETCH(bool, absolute);

        TestServer server(scheme());
        // The absolute form carries the server's scheme, address and port. The relative form is
        // resolved by the client against the URL it asked for, so both lead to the same place.
        const QByteArray location =
            absolute ? server.url(u"new/place?x=1"_s).toEncoded() : "/new/place?x=1"_ba;
        server.setRoute("/old", Reply::redirect(status, location));
        server.setRoute("/new/place", Reply::raw("arrived"));

        // By default Qt 6 would follow the redirect, and the test would see the target's status
        // instead of the redirect's own.
        QNetworkRequest manual = request(server, u"old"_s);
        manual.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                            QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = m_nam->get(manual);
        QVERIFY(waitFinished(reply));
        QCOMPARE(statusOf(reply), status);
        QCOMPARE(reply->rawHeader("Location"), location);
        // Also clears the record, so that the requests of the second half are looked at on their
        // own.
        QCOMPARE(server.takeRequests().size(), 1);

        QNetworkReply *followed = get(server, u"old"_s);
        QVERIFY(waitFinished(followed));
        QCOMPARE(followed->error(), QNetworkReply::NoError);
        QCOMPARE(followed->readAll(), "arrived"_ba);
        // Qt 6.4 now and then sends the redirected GET twice before following it (seen against
        // other servers too), so only the order is certain, not the count.
        const QList<RecordedRequest> requests = server.takeRequests();
        QVERIFY(requests.size() >= 2);
        for (qsizetype i = 0; i + 1 < requests.size(); ++i)
            QCOMPARE(requests.at(i).path, "/old"_ba);
        // Compares the raw target, because path would not show whether the query in Location was
        // kept.
        QCOMPARE(requests.constLast().rawTarget, "/new/place?x=1"_ba);
    }

    // Tests wait on replySent() instead of sleeping, so it must not come before the last byte.
    void replySentComesAfterTheLastByteOnly_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<int>("minimumMs"); // from the request to the reply's last byte
        QTest::addRow("whole body") << Reply::raw("0123456789abcdef") << 0;
        // 16 bytes in chunks of 4 make four chunks with three gaps, so the last byte leaves at
        // least 180 ms after the request.
        QTest::addRow("slow body") << Reply::slowBody("0123456789abcdef", 4, 60) << 3 * 60;
        QTest::addRow("delayed") << Reply::raw("late").withDelay(150) << 150;
        // Nothing is written here, yet the closed connection counts as a reply that has gone out,
        // so the signal is expected.
        QTest::addRow("closed before headers") << Reply::closeBeforeHeaders() << 0;
    }

    void replySentComesAfterTheLastByteOnly() {
        QFETCH(Reply, reply);
        QFETCH(int, minimumMs);
        TestServer server(scheme());
        server.setRoute("/r", reply);
        server.setRoute("/hang", Reply::noReply());
        QElapsedTimer clock;
        qint64 receivedAt = -1;
        qint64 sentAt = -1;
        // Both times are taken on the server's side, so connecting and the TLS handshake do not
        // count towards the delay that is checked.
        connect(&server, &TestServer::requestReceived, this, [&] { receivedAt = clock.elapsed(); });
        connect(&server, &TestServer::replySent, this, [&] { sentAt = clock.elapsed(); });
        QSignalSpy sent(&server, &TestServer::replySent);
        clock.start();
        QNetworkReply *client = get(server, u"r"_s);
        QVERIFY(sent.wait());
        QCOMPARE(server.repliesSent(), 1);
        QVERIFY(receivedAt >= 0);
        // Timers may be slightly early, hence the 5 ms of slack: the delayed row has to show at
        // least 145 ms.
        QVERIFY2(sentAt - receivedAt >= minimumMs - 5, QByteArray::number(sentAt - receivedAt));
        // Any retry has to be over before requests and signals are counted against each other.
        QVERIFY(waitFinished(client));
        // One each (the client retries a GET whose connection closed before any answer).
        const int answered = int(server.requests().size());
        QCOMPARE(sent.size(), answered);

        // A reply that never goes out is never reported as sent.
        QNetworkReply *hanging = get(server, u"hang"_s);
        // Once the request is recorded the server has chosen its reply, so the silence checked
        // next is due to noReply() and not to a request still on its way.
        QVERIFY(server.waitForRequests(answered + 1));
        QVERIFY(!sent.wait(100));
        QCOMPARE(server.repliesSent(), answered);
        hanging->abort();
    }

    void noReplyHangsWithoutBlockingOthers() {
        TestServer server(scheme());
        server.setRoute("/hang", Reply::noReply());
        server.setRoute("/ok", Reply::raw("fine"));

        QNetworkReply *hanging = get(server, u"hang"_s);
        // Makes sure the first request is pending on the server before the second is sent;
        // otherwise the second might be answered before there was anything to hold it up.
        QVERIFY(server.waitForRequests(1, 5000));
        QNetworkReply *other = get(server, u"ok"_s);
        QVERIFY(waitFinished(other));
        QCOMPARE(other->readAll(), "fine"_ba);

        // A quiet 300 ms shows that the hanging reply ends neither in success nor in an error by
        // itself.
        QVERIFY(!QSignalSpy(hanging, &QNetworkReply::finished).wait(300));
        // Two requests have been made; a third would mean that the client had sent one again.
        QVERIFY(!server.waitForRequests(3, 50));
        hanging->abort();
        QCOMPARE(hanging->error(), QNetworkReply::OperationCanceledError);
    }

    void transferTimeoutFiresOnHang() {
        TestServer server(scheme());
        server.setRoute("/hang", Reply::hang());
        QNetworkRequest req = request(server, u"hang"_s);
        // Ends the request after 200 ms without any transfer. Qt reports this with the same error
        // as an abort().
        req.setTransferTimeout(200);
        QNetworkReply *reply = m_nam->get(req);
        QVERIFY(waitFinished(reply));
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    }

    void destructorClosesOpenConnections() {
        auto server = std::make_unique<TestServer>(scheme());
        server->setRoute("/hang", Reply::noReply());
        // 64 single bytes 100 ms apart take about 6.3 seconds, so this reply is still running when
        // the server goes.
        server->setRoute("/slow", Reply::slowBody(QByteArray(64, 'x'), 1, 100));
        QNetworkReply *hanging = get(*server, u"hang"_s);
        QNetworkReply *slow = get(*server, u"slow"_s);
        QVERIFY(server->waitForRequests(2, 5000));
        // Waits until part of the body has arrived. From then on the client cannot quietly send
        // the request again, which is why its error below is a single fixed value.
        QTRY_VERIFY(slow->bytesAvailable() > 0);
        // Neither request has finished, so the client could not reuse a connection and holds two.
        QCOMPARE(server->openConnectionCount(), 2);

        // Destroys the server while both replies are open; the loop that runs next delivers the
        // closes to the client.
        server.reset();
        QVERIFY(waitFinished(hanging));
        QVERIFY(waitFinished(slow));
        // Qt resends a request that got no answer at all, which then finds the port closed.
        QVERIFY2(hanging->error() == QNetworkReply::RemoteHostClosedError ||
                     hanging->error() == QNetworkReply::ConnectionRefusedError,
                 qPrintable(hanging->errorString()));
        QCOMPARE(slow->error(), QNetworkReply::RemoteHostClosedError);
    }

    void delayedReplyLetsLaterOneOvertake() {
        TestServer server(scheme());
        server.enqueue("/first", Reply::raw("late").withDelay(400));
        server.setRoute("/second", Reply::raw("early"));

        QNetworkReply *first = get(server, u"first"_s);
        // The delay of the first reply has started before the second request is made, so the
        // second really has to overtake it.
        QVERIFY(server.waitForRequests(1, 5000));
        QSignalSpy firstFinished(first, &QNetworkReply::finished);
        QNetworkReply *second = get(server, u"second"_s);
        QVERIFY(waitFinished(second));
        QCOMPARE(second->readAll(), "early"_ba);
        // Still at zero although the second reply is complete, so the delay did not hold up the
        // other connection.
        QCOMPARE(firstFinished.size(), 0);
        QVERIFY(waitFinished(first));
        QCOMPARE(first->readAll(), "late"_ba);
    }

    void connectionReuse_data() {
        QTest::addColumn<Reply>("firstReply");
        QTest::addColumn<QByteArray>("firstMethod");
        QTest::addColumn<bool>("clientAsksToClose");
        QTest::addColumn<QByteArray>("firstBody");
        QTest::addColumn<bool>("reused");

        QTest::addRow("keep-alive") << Reply::raw("one") << "GET"_ba << false << "one"_ba << true;
        QTest::addRow("after an error page")
            << Reply::htmlError(500) << "GET"_ba << false << QByteArray() << true;
        // The client has to know from the status that no body follows; if it waited for one, the
        // connection would not be free for the next request.
        QTest::addRow("after 204")
            << Reply::raw({}, {}, 204) << "GET"_ba << false << QByteArray() << true;
        // Were the body sent after all, it would be read as the start of the next response.
        QTest::addRow("HEAD sends no body")
            << Reply::raw("not for HEAD") << "HEAD"_ba << false << QByteArray() << true;
        QTest::addRow("Connection: close from client")
            << Reply::raw("one") << "GET"_ba << true << "one"_ba << false;
        QTest::addRow("no Content-Length, read until close")
            << Reply::raw("all of it, until the close").withoutContentLength() << "GET"_ba << false
            << "all of it, until the close"_ba << false;
    }

    // Sends two requests in a row and compares the connection numbers recorded for them. The
    // second reply must arrive intact in either case, which also shows that nothing of the first
    // was left on a reused connection.
    void connectionReuse() {
        QFETCH(Reply, firstReply);
        QFETCH(QByteArray, firstMethod);
        QFETCH(bool, clientAsksToClose);
        QFETCH(QByteArray, firstBody);
        QFETCH(bool, reused);

        TestServer server(scheme());
        server.setRoute("/first", firstReply);
        server.setRoute("/second", Reply::raw("two"));

        QNetworkRequest req = request(server, u"first"_s);
        if (clientAsksToClose)
            req.setRawHeader("Connection", "close");
        // As a custom verb "HEAD" would make Qt wait for the announced body.
        QNetworkReply *first =
            firstMethod == "HEAD" ? m_nam->head(req) : m_nam->sendCustomRequest(req, firstMethod);
        QVERIFY(waitFinished(first));
        // An empty expected body means that it is not compared; the error page row does have a
        // body.
        if (!firstBody.isEmpty())
            QCOMPARE(first->readAll(), firstBody);
        if (clientAsksToClose)
            QCOMPARE(first->rawHeader("Connection"), "close"_ba);
        // "not for HEAD" is 12 bytes long. The length is announced as for a GET although no body
        // is sent.
        if (firstMethod == "HEAD")
            QCOMPARE(first->rawHeader("Content-Length"), "12"_ba);

        QNetworkReply *second = get(server, u"second"_s);
        QVERIFY(waitFinished(second));
        QCOMPARE(second->error(), QNetworkReply::NoError);
        QCOMPARE(second->readAll(), "two"_ba);

        // When the server's close overtakes Qt's own bookkeeping (seen under ASan), Qt sends the
        // first request again on a fresh connection; what matters is the one that was answered.
        const QList<RecordedRequest> requests = server.requests();
        QVERIFY(requests.size() >= 2);
        QCOMPARE(requests.constLast().path, "/second"_ba);
        // The last request is "/second", so the one before it is the "/first" that was answered.
        const RecordedRequest &answeredFirst = requests.at(requests.size() - 2);
        QCOMPARE(answeredFirst.path, "/first"_ba);
        QCOMPARE(answeredFirst.connectionId == requests.constLast().connectionId, reused);
        // Checked for reused connections alone; the other rows need at least two.
        if (reused)
            QCOMPARE(server.connectionCount(), 1);
    }

    void httpsPresentsGeneratedCertificate() {
        if (scheme() != TestServer::Scheme::Https)
            QSKIP("TLS only");
        QVERIFY(QFile::exists(TestServer::caCertificatePath()));
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // Returns false if no certificate could be read from the file, so this also proves that it
        // holds valid PEM.
        QVERIFY(ssl.addCaCertificates(TestServer::caCertificatePath()));

        const QSslCertificate certificate = TestServer::caCertificate();
        QCOMPARE(certificate.subjectInfo(QSslCertificate::CommonName), QStringList{u"127.0.0.1"_s});
        // Clients check the host against these alternative names, so the address has to be listed
        // here as well as in the common name.
        const auto names = certificate.subjectAlternativeNames();
        QVERIFY(names.values(QSsl::IpAddressEntry).contains(u"127.0.0.1"_s));
        QVERIFY(names.values(QSsl::DnsEntry).contains(u"localhost"_s));

        TestServer server(scheme());
        server.setDefaultReply(Reply::raw("secure"));
        QNetworkRequest req(server.url(u"x"_s));
        req.setSslConfiguration(ssl);
        QNetworkReply *reply = m_nam->get(req);
        QVERIFY(waitFinished(reply));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), "secure"_ba);
        // The certificate seen in the handshake must be the one that caCertificate() returns, or
        // trusting it would be of no use.
        QCOMPARE(reply->sslConfiguration().peerCertificate(), certificate);
    }

    void httpsRejectsClientWithoutTheCa() {
        if (scheme() != TestServer::Scheme::Https)
            QSKIP("TLS only");
        TestServer server(scheme());
        server.setDefaultReply(Reply::raw("secure"));

        // Built without request(), so the configuration lacks the extra CA and verification fails.
        QNetworkReply *untrusting = m_nam->get(QNetworkRequest(server.url(u"x"_s)));
        QVERIFY(waitFinished(untrusting));
        QCOMPARE(untrusting->error(), QNetworkReply::SslHandshakeFailedError);
        // The handshake fails before any HTTP is sent, so there is nothing for the server to
        // record.
        QVERIFY(server.requests().isEmpty());

        // Qt keeps the failed connection for this host and port whatever the new request's
        // QSslConfiguration says; only a cleared cache lets the trusting request through.
        m_nam->clearConnectionCache();
        QNetworkReply *trusting = get(server, u"x"_s);
        QVERIFY(waitFinished(trusting));
        QCOMPARE(trusting->error(), QNetworkReply::NoError);
        QCOMPARE(trusting->readAll(), "secure"_ba);
        // Retried, because the failed connection leaves the list once the event loop has delivered
        // its close; the trusting one remains.
        QTRY_COMPARE(server.openConnectionCount(), 1);
    }
};

// Runs under a QCoreApplication, which gives the event loop that networking needs without
// requiring a display.
QTEST_GUILESS_MAIN(TestServerTest)
#include "tst_testserver.moc"

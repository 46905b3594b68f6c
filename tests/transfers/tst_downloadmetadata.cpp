// SPDX-License-Identifier: Apache-2.0
// The shared-file name lookup against loopback servers: one GET for the headers only, the name
// worked out from them, and its failures.
#include "service/APIService.h"

#include <QTest>

#include "DownloadFloodServer.h"
#include "DownloadTestKit.h"
#include "ResultWait.h"
#include "TestServer.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

// Lets a table row carry a whole server reply, headers included.
Q_DECLARE_METATYPE(quorvel::testing::Reply)

namespace {

using NameResult = Expected<std::optional<QString>, ServiceError>;

// Collects the outcome of one lookup. The handler keeps a pointer to this object, so it must stay
// in place, neither copied nor destroyed, until the callback can no longer run.
struct Lookup {
    // Three layers: the outer optional says whether a result has arrived, the Expected whether it
    // is an error, and the inner optional whether a name was found.
    std::optional<NameResult> result;
    // A second call would overwrite the result unnoticed; only this count reveals it.
    int calls = 0;
    QElapsedTimer clock;
    // Measured from the construction of the Lookup, not from the request, so create it right
    // before the call. It is -1 until a result arrives.
    qint64 resultAtMs = -1;
    ResultWait waiting;

    Lookup() { clock.start(); }
    SharedNameHandler handler() {
        // The result is stored before the waiter is woken, because the waiter's condition looks at
        // it.
        return [this](NameResult r) {
            ++calls;
            resultAtMs = clock.elapsed();
            result = std::move(r);
            waiting.arrived();
        };
    }
    bool wait(int timeoutMs = 15000) {
        return waiting.wait([this] { return result.has_value(); }, timeoutMs);
    }
    // The name, or a text that says what came instead.
    QString name() const {
        // Tested from the outside in, since each layer may be read only when the one around it
        // holds something. The bracketed texts make a failed comparison explain itself.
        if (!result)
            return u"<no result>"_s;
        if (!*result)
            return u"<error: %1>"_s.arg(result->error().description);
        return result->value().value_or(u"<no name>"_s);
    }
};

} // namespace

// Each test sets a reply, runs one getSharedFileMetadata call through a Lookup and checks both the
// result and what reached the server. The outcomes kept apart are a name, a success without a
// name, and an error, with cancellation as an error of its own kind.
class DownloadMetadataTest : public QObject {
    Q_OBJECT

private slots:
    void tokenIsAppendedUnchanged_data() {
        QTest::addColumn<QString>("token");
        QTest::addRow("plain") << u"Zx8_a-Qv3mP9"_s;
        QTest::addRow("delimiters") << u"a+b=c&d"_s;
        QTest::addRow("already encoded") << u"a%20b"_s;
    }

    void tokenIsAppendedUnchanged() {
        QFETCH(QString, token);
        TestServer server;
        server.setDefaultReply(Reply::raw("x", "text/plain"));
        APIService service(configFor(server.apiRoot()));
        Lookup lookup;
        service.getSharedFileMetadata(token, this, lookup.handler());
        QVERIFY(lookup.wait());
        QVERIFY(*lookup.result);
        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest request = server.requests().constFirst();
        QCOMPARE(request.method, "GET");
        // Compares the bytes of the request line, so encoding the token again would show: "a%20b"
        // has to arrive like that and not as "a%2520b".
        QCOMPARE(request.rawTarget, "/api/shareFile.php?token=" + token.toUtf8());
        QVERIFY(request.body.isEmpty());
    }

    // Since tokens are appended as they are, characters that a URL may not contain make it
    // invalid. In "100%zz" the percent sign is not followed by two hex digits.
    void tokenThatMakesNoUrlGivesNoName_data() {
        QTest::addColumn<QString>("token");
        QTest::addRow("space") << u"a b"_s;
        QTest::addRow("stray percent") << u"100%zz"_s;
        QTest::addRow("double quote") << u"a\"b"_s;
        QTest::addRow("brace") << u"{token}"_s;
    }

    void tokenThatMakesNoUrlGivesNoName() {
        QFETCH(QString, token);
        TestServer server;
        APIService service(configFor(server.apiRoot()));
        Lookup lookup;
        service.getSharedFileMetadata(token, this, lookup.handler());
        QVERIFY(lookup.wait());
        QVERIFY(*lookup.result);
        // A success without a name, not an error, and nothing is sent.
        QCOMPARE(lookup.result->value(), std::nullopt);
        // A request wrongly sent all the same would arrive within this spell.
        QTest::qWait(50);
        QVERIFY(server.requests().isEmpty());
    }

    void nameFromTheReply_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("name");
        QTest::addRow("quoted disposition")
            << Reply::raw("x", "application/pdf")
                   .withHeader("Content-Disposition", "attachment; filename=\"Q3 report.pdf\"")
            << u"Q3 report.pdf"_s;
        QTest::addRow("type parameters do not hide the extension")
            << Reply::raw("x", "text/plain; charset=utf-8")
                   .withHeader("Content-Disposition", "attachment; filename=notes")
            << u"notes.txt"_s;
        QTest::addRow("no disposition") << Reply::raw("x", "image/png") << u"Shared File.png"_s;
        QTest::addRow("no disposition, no type") << Reply::raw("x", {}) << u"Shared File"_s;
        // The status code plays no part: the 404 page has no disposition, so the default name
        // gains the extension of its HTML type.
        QTest::addRow("error page is not examined")
            << Reply::htmlError(404) << u"Shared File.html"_s;
        QTest::addRow("UTF-8 header")
            << Reply::raw("x").withHeader("Content-Disposition",
                                          "attachment; filename=\"r\xc3\xa9sum\xc3\xa9.pdf\"")
            << u"résumé.pdf"_s;
        // A lone byte E9 is not valid UTF-8, so the header is read as Latin-1, where it is an
        // accented e. The row above has the two-byte UTF-8 form of the same letter.
        QTest::addRow("Latin-1 header")
            << Reply::raw("x").withHeader("Content-Disposition", "attachment; filename=caf\xe9.txt")
            << u"café.txt"_s;
        // The bytes E2 80 AE are U+202E, which would show "gpj.exe" as "exe.jpg". The override and
        // the slash become underscores and the leading dots go.
        QTest::addRow("a spoofing name is made safe")
            << Reply::raw("x").withHeader("Content-Disposition",
                                          "attachment; filename=\"../invoice\xe2\x80\xaegpj.exe\"")
            << u"_invoice_gpj.exe"_s;
    }

    void nameFromTheReply() {
        QFETCH(Reply, reply);
        QFETCH(QString, name);
        TestServer server;
        server.setDefaultReply(reply);
        APIService service(configFor(server.apiRoot()));
        Lookup lookup;
        service.getSharedFileMetadata(u"tok"_s, this, lookup.handler());
        QVERIFY(lookup.wait());
        QCOMPARE(lookup.name(), name);
        // A second completion would run within this spell.
        QTest::qWait(50);
        QCOMPARE(lookup.calls, 1);
    }

    // The final reply has no disposition, so the name comes from the last part of the redirected
    // address, percent-decoded, plus the extension for its type.
    void redirectLeadsToANamedFile() {
        TestServer server;
        server.setRoute(
            "/api/shareFile.php",
            Reply::redirect(302, server.url(u"files/Quarterly%20Report"_s).toEncoded()));
        server.setRoute("/files/Quarterly%20Report", Reply::raw("x", "application/pdf"));
        APIService service(configFor(server.apiRoot()));
        Lookup lookup;
        service.getSharedFileMetadata(u"tok"_s, this, lookup.handler());
        QVERIFY(lookup.wait());
        QCOMPARE(lookup.name(), u"Quarterly Report.pdf"_s);
        QCOMPARE(server.requests().size(), 2);
    }

    void neverReadsTheBody() {
        // A gigabyte announced and sent as fast as it is taken: only the headers may be read.
        FloodServer server(qint64(1) << 30,
                           "Content-Disposition: attachment; filename=\"huge.iso\"\r\n");
        APIService service(configFor(server.apiRoot()));
        Lookup lookup;
        service.getSharedFileMetadata(u"tok"_s, this, lookup.handler());
        QVERIFY(lookup.wait());
        QCOMPARE(lookup.name(), u"huge.iso"_s);
        // Waiting for the whole body would take longer than reading the headers alone; the result
        // has to come from the headers.
        QVERIFY2(lookup.resultAtMs < 2000, qPrintable(QString::number(lookup.resultAtMs)));
        // The connection must also be closed once the name is known, or the server would go on
        // sending.
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 2000);
        // What the kernel's socket buffers can hold, not what Qt would read ahead.
        QVERIFY2(server.bodyBytesSent() < (qint64(32) << 20),
                 qPrintable(QString::number(server.bodyBytesSent())));
    }

    void transportFailureIsAnError() {
        TestServer server;
        server.setDefaultReply(Reply::closeBeforeHeaders());
        APIService service(configFor(server.apiRoot()));
        Lookup lookup;
        // A token that is easy to search for. Error texts can quote the request URL, which
        // contains it, and must not carry it into messages or logs.
        service.getSharedFileMetadata(u"SECRET-SHARE-TOKEN"_s, this, lookup.handler());
        QVERIFY(lookup.wait());
        QVERIFY(!*lookup.result);
        QCOMPARE(lookup.result->error().kind, ServiceError::Kind::Transport);
        QVERIFY(!lookup.result->error().description.contains(u"SECRET"_s));
    }

    void givesUpAfterFiveSeconds() {
        TestServer server;
        server.setDefaultReply(Reply::noReply());
        APIService service(configFor(server.apiRoot()));
        Lookup lookup;
        service.getSharedFileMetadata(u"tok"_s, this, lookup.handler());
        // Longer than the lookup's own limit, so a timeout here means that the lookup never gave
        // up.
        QVERIFY(lookup.wait(20000));
        QVERIFY(!*lookup.result);
        // The window around five seconds leaves room for coarse timers below and a busy machine
        // above.
        QVERIFY2(lookup.resultAtMs >= 4500 && lookup.resultAtMs < 9000,
                 qPrintable(QString::number(lookup.resultAtMs)));
    }

    void cancelledLookupIsACancellation() {
        TestServer server;
        server.setDefaultReply(Reply::noReply());
        APIService service(configFor(server.apiRoot()));
        Lookup lookup;
        CallHandle handle = service.getSharedFileMetadata(u"tok"_s, this, lookup.handler());
        // Cancels only once the server has the request, so that a call in flight is tested and not
        // one still waiting to be sent.
        QVERIFY(server.waitForRequests(1));
        handle.cancel();
        // Cancelling does not silence the handler: it still runs, with an error that says it was a
        // cancellation.
        QVERIFY(lookup.wait());
        QVERIFY(!*lookup.result);
        QVERIFY(lookup.result->error().isCancellation());
    }
};

QTEST_GUILESS_MAIN(DownloadMetadataTest)
#include "tst_downloadmetadata.moc"

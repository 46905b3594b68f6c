// SPDX-License-Identifier: Apache-2.0
// The multipart form that APIService::upload puts on the wire, compared byte for byte with one
// written out by hand, over HTTP and HTTPS.
#include "service/APIService.h"

#include <QRegularExpression>

#include "UploadTestKit.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// The form as a browser would send it, written out independently of the code under test.
QByteArray expectedForm(const QByteArray &boundary, const QByteArray &token, const QByteArray &dir,
                        const QByteArray &filenameParameter, const QByteArray &content) {
    // Each part opens with this delimiter and CRLF, and the form closes with two more dashes: for
    // boundary X, "--X" three times and then "--X--" once.
    const QByteArray b = "--" + boundary;
    QByteArray form;
    form += b + "\r\n";
    form += "Content-Disposition: form-data; name=\"token\"\r\n\r\n";
    form += token + "\r\n";
    form += b + "\r\n";
    form += "Content-Disposition: form-data; name=\"dir\"\r\n\r\n";
    form += dir + "\r\n";
    form += b + "\r\n";
    // The parameter goes in as given, already escaped. The data rows spell that form out, so the
    // upload's escaping is checked against fixed text and not against a second copy of the same
    // rule.
    form +=
        "Content-Disposition: form-data; name=\"file\"; filename=\"" + filenameParameter + "\"\r\n";
    form += "Content-Type: application/octet-stream\r\n\r\n";
    // The content is added raw. The CRLF after it belongs to the next delimiter and not to the
    // file, so an empty file still has it.
    form += content;
    form += "\r\n";
    form += b + "--\r\n";
    return form;
}

// The boundary announced in the request's Content-Type, checked for its exact shape.
QByteArray boundaryOf(const RecordedRequest &request) {
    const QByteArray contentType = request.header("Content-Type");
    const QByteArray prefix = "multipart/form-data; boundary=";
    if (!contentType.startsWith(prefix))
        return {};
    const QByteArray boundary = contentType.mid(prefix.size());
    // The anchors leave no room for quotes round the boundary or a further parameter after it, and
    // lower-case hex digits fail too. A mismatch gives an empty result, which callers must test
    // for.
    static const QRegularExpression shape(
        u"^Boundary-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
    return shape.match(QString::fromLatin1(boundary)).hasMatch() ? boundary : QByteArray();
}

} // namespace

class UploadFormTest : public QObject {
    Q_OBJECT

private slots:
    void bodyIsTheFormByteForByte_data() {
        QTest::addColumn<TestServer::Scheme>("scheme");
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QByteArray>("filenameParameter");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QByteArray>("content");

        struct Case {
            const char *name;
            QString filename;
            QByteArray parameter;
            QString token;
            QString dir;
            QByteArray content;
        };
        // The accented parameter is split after \x87 because a hex escape takes in every hex digit
        // that follows, and the next letter, a, is one. In the escaping row a quote becomes %22,
        // CR %0D and LF %0A, yet a percent sign in a name stays as it is. The large row holds
        // 3145745 bytes, an odd size that no even-sized read buffer divides.
        const QList<Case> cases = {
            {"plain", u"notes.txt"_s, "notes.txt", u"T0k3n"_s, u"Docs/2024"_s, "hello\n"},
            {"empty file", u"empty.bin"_s, "empty.bin", u"T"_s, u"Docs"_s, {}},
            {"root folder", u"a.txt"_s, "a.txt", u"T"_s, QString(), "a"},
            {"binary spanning many reads", u"big.bin"_s, "big.bin", u"T"_s, u"x"_s,
             trickyContent(3 * 1024 * 1024 + 17)},
            {"spaces and accents as plain UTF-8", u"Ça été déjà vu.txt"_s,
             "\xc3\x87"
             "a \xc3\xa9t\xc3\xa9 d\xc3\xa9j\xc3\xa0 vu.txt",
             u"T"_s, u"Mes documents/Été"_s, "x"},
            {"quote, CR and LF escaped", u"say \"hi\"\r\n.txt"_s, "say %22hi%22%0D%0A.txt", u"T"_s,
             QString(), "x"},
            {"percent kept as it is", u"100% ; x=1.txt"_s, "100% ; x=1.txt", u"T"_s, QString(),
             "x"},
            {"token and dir go unchanged", u"f"_s, "f", u"a&b=c%20\"d\""_s, u"a\"b/c d"_s, "x"},
        };
        for (const Case &c : cases) {
            for (auto scheme : {TestServer::Scheme::Http, TestServer::Scheme::Https}) {
                QTest::addRow("%s %s", c.name,
                              scheme == TestServer::Scheme::Http ? "http" : "https")
                    << scheme << c.filename << c.parameter << c.token << c.dir << c.content;
            }
        }
    }

    void bodyIsTheFormByteForByte() {
        QFETCH(TestServer::Scheme, scheme);
        QFETCH(QString, filename);
        QFETCH(QByteArray, filenameParameter);
        QFETCH(QString, token);
        QFETCH(QString, dir);
        QFETCH(QByteArray, content);

        QTemporaryDir files;
        const QString path = writeFile(files, filename, content);
        TestServer server(scheme);
        QVERIFY2(server.isListening(), qPrintable(server.errorString()));
        server.setRoute("/api/upload.php", okEnvelope());
        APIService service(configFor(server));

        Outcome outcome;
        service.upload(path, token, dir, this, outcome.progressHandler(), outcome.handler());
        QVERIFY(outcome.wait());
        QVERIFY2(*outcome.reply, qPrintable(why(*outcome.reply)));
        QCOMPARE(outcome.reply->value().data, u"uploaded"_s);

        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest request = server.requests().constFirst();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.path, "/api/upload.php");
        // The boundary changes with each upload, so it is read from the header and then used to
        // build the expected body. A body written with any boundary but the announced one fails
        // the comparison.
        const QByteArray boundary = boundaryOf(request);
        QVERIFY2(!boundary.isEmpty(), request.header("Content-Type").constData());
        QCOMPARE(request.header("Content-Length"), QByteArray::number(request.body.size()));
        const QByteArray expected =
            expectedForm(boundary, token.toUtf8(), dir.toUtf8(), filenameParameter, content);
        if (request.body != expected) {
            // Where they part, rather than two megabytes of bytes.
            qsizetype at = 0;
            // The shorter size bounds the walk. If one body is a prefix of the other, such as
            // "abc" and "abcd", the walk ends at 3 and the sizes in the message show the
            // difference.
            while (at < qMin(request.body.size(), expected.size()) &&
                   request.body.at(at) == expected.at(at))
                ++at;
            // At most 40 bytes are shown, percent-encoded except for spaces so that binary data
            // stays readable. That text is filled in last, because a later arg() would take a
            // "%22" in it for a place marker.
            QFAIL(qPrintable(
                u"bodies differ from byte %1 (sent %2 bytes, expected %3): %4"_s.arg(at)
                    .arg(request.body.size())
                    .arg(expected.size())
                    .arg(QString::fromLatin1(request.body.mid(at, 40).toPercentEncoding(" ")))));
        }
    }

    // A fresh boundary for every upload, over one kept-alive connection: a batch of files pays
    // for one connection and one handshake, not one each.
    void everyUploadHasItsOwnBoundaryOverOneConnection_data() {
        QTest::addColumn<TestServer::Scheme>("scheme");
        QTest::addRow("http") << TestServer::Scheme::Http;
        QTest::addRow("https") << TestServer::Scheme::Https;
    }

    void everyUploadHasItsOwnBoundaryOverOneConnection() {
        QFETCH(TestServer::Scheme, scheme);
        QTemporaryDir files;
        const QString path = writeFile(files, u"same.txt"_s, "same");
        TestServer server(scheme);
        server.setRoute("/api/upload.php", okEnvelope());
        // Held by pointer so that the test can end the service while the server still lives to
        // count its connections.
        auto service = std::make_unique<APIService>(configFor(server));

        // Each upload is waited for before the next one starts. Overlapping uploads could need a
        // connection each, and the count of one below would no longer hold.
        for (int i = 0; i < 3; ++i) {
            Outcome outcome;
            service->upload(path, u"T"_s, QString(), this, outcome.progressHandler(),
                            outcome.handler());
            QVERIFY(outcome.wait());
            QVERIFY(*outcome.reply);
        }
        QCOMPARE(server.connectionCount(), 1);
        // The kept connection ends with the service.
        service.reset();
        QTRY_COMPARE(server.openConnectionCount(), 0);
        const QList<RecordedRequest> requests = server.requests();
        QCOMPARE(requests.size(), 3);
        const QByteArray first = boundaryOf(requests.at(0));
        const QByteArray second = boundaryOf(requests.at(1));
        QVERIFY(!first.isEmpty());
        QVERIFY(!second.isEmpty());
        QVERIFY(first != second);
        // The two ends are checked on different requests, each with the boundary from its own
        // header, so a body that reused another upload's boundary would fail.
        QVERIFY(requests.at(0).body.startsWith("--" + first + "\r\n"));
        QVERIFY(requests.at(1).body.endsWith("--" + second + "--\r\n"));
    }
};

QTEST_GUILESS_MAIN(UploadFormTest)
#include "tst_uploadform.moc"

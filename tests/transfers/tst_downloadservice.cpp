// SPDX-License-Identifier: Apache-2.0
// APIService's raw downloads against loopback servers: what goes on the wire, the bytes that
// come back, and the progress reports.
#include "service/APIService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "DownloadFloodServer.h"
#include "DownloadTestKit.h"
#include "TestServer.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

// Runs the service's downloads end to end inside one process and checks the request, the outcome
// and what is left on disk. The usual path is the same in each test: a local server gets a canned
// reply, a service is pointed at its root, and an Outcome hands the download its progress and
// completion callbacks. The test then waits on that Outcome and only afterwards looks at the
// result, the recorded requests and the files. Tests with a twin ending in _data run once per row
// of it, and this declaration lets a Reply be a column there. The last test swaps in a flooding
// server and reads the process's own memory figures.
Q_DECLARE_METATYPE(quorvel::testing::Reply)

namespace {

// The raw query of a request target, split into undecoded name/value pairs.
QList<QPair<QByteArray, QByteArray>> rawQueryPairs(const QByteArray &target) {
    // Splits at the first equals sign, so "/p?a=1&b=x=y" gives (a, 1) and (b, x=y). Values stay
    // percent-encoded because the callers check the encoding itself. A target without a question
    // mark gives an empty list.
    QList<QPair<QByteArray, QByteArray>> pairs;
    const qsizetype mark = target.indexOf('?');
    if (mark < 0)
        return pairs;
    for (const QByteArray &pair : target.sliced(mark + 1).split('&')) {
        const qsizetype equals = pair.indexOf('=');
        pairs.append({pair.left(equals), equals < 0 ? QByteArray() : pair.sliced(equals + 1)});
    }
    return pairs;
}

// Reads one memory figure of this process from Linux's proc file system. The field is passed with
// its colon: for "VmRSS:" a line such as "VmRSS:   5120 kB" is cut after the prefix, trimmed to
// "5120 kB" and split at the space, which gives 5120. The result is -1 if the file can't be opened
// or has no such line.
qint64 statusKilobytes(const char *field) {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.sliced(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

class DownloadServiceTest : public QObject {
    Q_OBJECT

private slots:
    void postDownloadSendsTheForm_data() {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("filename");
        QTest::addRow("root") << QString() << u"a.txt"_s;
        // Every delimiter of form encoding appears here. Sent unescaped, the filename would end at
        // its ampersand and arrive as "Tom ", with the rest taken for another field.
        QTest::addRow("delimiters and percent")
            << u"Docs/2024 #1"_s << u"Tom & Jerry+1=2 100%.txt"_s;
        QTest::addRow("accents") << u"Résumés"_s << u"Çafé déjà vu.txt"_s;
    }

    // Sends the fields through the service and compares them after the server has decoded them, so
    // the test fixes the meaning of the form rather than one spelling of its escapes.
    void postDownloadSendsTheForm() {
        QFETCH(QString, dir);
        QFETCH(QString, filename);
        TestServer server;
        const QByteArray body = pattern(5000);
        server.setRoute("/api/download.php", Reply::raw(body));
        APIService service(configFor(server.apiRoot()));
        Outcome outcome;
        const Params params{{u"token"_s, u"T0k+/="_s}, {u"dir"_s, dir}, {u"filename"_s, filename}};
        // The empty second argument is the destination path: without one, the body comes back in
        // the result instead of going to a file.
        service.downloadFile(params, {}, this, outcome.progress(), outcome.completion());
        // The result may be read only once this has passed. QVERIFY leaves the function on
        // failure, so the dereference below is not reached without a result.
        QVERIFY(outcome.wait());
        QVERIFY2(*outcome.result, outcome.why());
        QCOMPARE(outcome.result->value(), body);

        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest request = server.requests().constFirst();
        QCOMPARE(request.method, "POST");
        // The target must carry no query, which keeps the token and the names in the body alone.
        QCOMPARE(request.rawTarget, "/api/download.php");
        QCOMPARE(request.header("Content-Type"), "application/x-www-form-urlencoded");
        // Comparing the whole set also catches a field that was dropped or added, not just a
        // damaged value.
        QCOMPARE(request.formFields(), params);
    }

    void sharedDownloadSendsTheTokenAsQuery_data() {
        QTest::addColumn<QString>("token");
        QTest::addRow("plain") << u"Zx8_a-Qv3mP9"_s;
        QTest::addRow("delimiters") << u"a&b=c+d"_s;
        QTest::addRow("percent and space") << u"100% sure"_s;
        QTest::addRow("slash, question mark, hash") << u"x/y?z#w"_s;
        QTest::addRow("non-ASCII") << u"jeton-é✓"_s;
    }

    // Checks the raw target rather than a parsed query, since a lenient parser could hide a token
    // that was escaped badly.
    void sharedDownloadSendsTheTokenAsQuery() {
        QFETCH(QString, token);
        TestServer server;
        server.setRoute("/api/shareFile.php", Reply::raw("shared bytes"));
        APIService service(configFor(server.apiRoot()));
        Outcome outcome;
        service.downloadSharedFile(token, {}, this, outcome.progress(), outcome.completion());
        QVERIFY(outcome.wait());
        QVERIFY2(*outcome.result, outcome.why());
        QCOMPARE(outcome.result->value(), "shared bytes");

        const RecordedRequest request = server.requests().constFirst();
        QCOMPARE(request.method, "GET");
        QCOMPARE(request.path, "/api/shareFile.php");
        QVERIFY(request.body.isEmpty());
        QVERIFY(!request.hasHeader("Content-Type"));
        const auto pairs = rawQueryPairs(request.rawTarget);
        // An unescaped "a&b=c+d" would split into two pairs here, and an unescaped hash would cut
        // the token short.
        QCOMPARE(pairs.size(), 1);
        QCOMPARE(pairs.constFirst().first, "token");
        const QByteArray value = pairs.constFirst().second;
        // Percent decoding leaves a plus sign alone, so a bare one would pass this comparison. The
        // check below is the one that catches it.
        QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(value)), token);
        // A server that reads "+" as a space must still get the token right.
        QVERIFY2(!value.contains('+') && !value.contains(' ') && !value.contains('#'), value);
    }

    void bodyIsTheFile_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("toFile");
        // Each reply is tried with both destinations, as the two must deliver the same bytes.
        for (bool toFile : {false, true}) {
            const char *where = toFile ? "file" : "memory";
            QTest::addRow("200 binary, %s", where) << Reply::raw(pattern(70000)) << toFile;
            QTest::addRow("empty body, %s", where) << Reply::raw({}) << toFile;
            // 203 is a success status too, so its body must be kept just like that of a 200.
            QTest::addRow("203, %s", where) << Reply::raw(pattern(999)).withStatus(203) << toFile;
        }
    }

    // The body must arrive in exactly one place: in the result when no path is given, otherwise in
    // the file, with the result left empty.
    void bodyIsTheFile() {
        QFETCH(Reply, reply);
        QFETCH(bool, toFile);
        TestServer server;
        server.setDefaultReply(reply);
        APIService service(configFor(server.apiRoot()));
        QTemporaryDir dir;
        const QString path = toFile ? dir.filePath(u"out.bin"_s) : QString();
        Outcome outcome;
        service.downloadFile({{u"token"_s, u"T"_s}}, path, this, outcome.progress(),
                             outcome.completion());
        QVERIFY(outcome.wait());
        QVERIFY2(*outcome.result, outcome.why());
        QCOMPARE(outcome.httpStatus, reply.status());
        QCOMPARE(toFile ? contents(path) : outcome.result->value(), reply.body());
        if (toFile)
            QVERIFY(outcome.result->value().isEmpty());
        // One report is due even for an empty body, where it says 1.0 with 0 bytes although no
        // fraction could be worked out from the sizes.
        QCOMPARE(outcome.reports.size(), 1);
        QCOMPARE(outcome.reports.constLast().fraction, 1.0);
        QCOMPARE(outcome.reports.constLast().bytes, reply.body().size());
        QVERIFY(!outcome.reportedAfterResult);
    }

    // An error page or a refusal envelope sent with an error status was saved as the file.
    void httpErrorStatusFailsTheDownload_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QString>("description");
        // The service's own message takes precedence: this 404 must be described by its errMsg,
        // while the 404 with an HTML page gets the general sentence with the status.
        const Reply refusal =
            Reply::envelope(R"({"status":false,"errMsg":"This share link is not valid"})",
                            ServiceConfig().scrambleOffset)
                .withStatus(404);
        for (bool shared : {false, true}) {
            const char *which = shared ? "shared" : "entry";
            QTest::addRow("404 error page, %s", which)
                << Reply::htmlError(404) << shared
                << u"The service refused the download (HTTP 404 Not Found)."_s;
            QTest::addRow("500 error page, %s", which)
                << Reply::htmlError(500) << shared
                << u"The service refused the download (HTTP 500 Internal Server Error)."_s;
            // 3 << 20 is 3 MiB, so the refusal comes with a body of some size that must not reach
            // the disk either.
            QTest::addRow("403 large body, %s", which)
                << Reply::raw(pattern(3 << 20), "text/html", 403) << shared
                << u"The service refused the download (HTTP 403 Forbidden)."_s;
            QTest::addRow("404 envelope with errMsg, %s", which)
                << refusal << shared << u"This share link is not valid"_s;
        }
    }

    // Runs both kinds of download with a destination path, because the harm to rule out is an
    // error body ending up under the name of the wanted file.
    void httpErrorStatusFailsTheDownload() {
        QFETCH(Reply, reply);
        QFETCH(bool, shared);
        QFETCH(QString, description);
        TestServer server;
        server.setDefaultReply(reply);
        APIService service(configFor(server.apiRoot()));
        QTemporaryDir dir;
        // An unrelated file gives the listing at the end a known entry, so the check also shows
        // that the neighbours of the destination are left alone.
        QVERIFY(QFile(dir.filePath(u"kept.bin"_s)).open(QIODevice::WriteOnly));
        const QString path = dir.filePath(u"out.bin"_s);
        Outcome outcome;
        if (shared)
            service.downloadSharedFile(u"nosuch"_s, path, this, outcome.progress(),
                                       outcome.completion());
        else
            service.downloadFile({{u"token"_s, u"T"_s}}, path, this, outcome.progress(),
                                 outcome.completion());
        QVERIFY(outcome.wait());
        QVERIFY(!*outcome.result);
        QCOMPARE(outcome.result->error().kind, ServiceError::Kind::HttpStatus);
        // The status is handed over on failure as well, not just with a finished download.
        QCOMPARE(outcome.httpStatus, reply.status());
        QCOMPARE(outcome.result->error().description, description);
        // Nothing is written, not even a temporary file beside the destination.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"kept.bin"_s});
    }

    // Downloads ask for the stored bytes, so Qt never inflates a body it cannot check.
    void downloadsAskForIdentityEncoding() {
        TestServer server;
        server.setDefaultReply(Reply::raw("x"));
        APIService service(configFor(server.apiRoot()));
        Outcome entry;
        service.downloadFile({}, {}, this, entry.progress(), entry.completion());
        QVERIFY(entry.wait());
        Outcome shared;
        service.downloadSharedFile(u"t"_s, {}, this, shared.progress(), shared.completion());
        QVERIFY(shared.wait());
        bool named = false;
        // The metadata lookup is held to the same header. Its callback ignores the result, since
        // "x" is no meaningful answer and only the request matters here.
        service.getSharedFileMetadata(u"t"_s, this, [&](auto) { named = true; });
        QTRY_VERIFY(named);
        QTRY_COMPARE(server.requests().size(), 3);
        for (const RecordedRequest &request : server.requests())
            QCOMPARE(request.header("Accept-Encoding"), "identity");
    }

    void downloadsOverHttps() {
        TestServer server(TestServer::Scheme::Https);
        // Checked first so that a server that failed to start shows its own error instead of a
        // download that times out.
        QVERIFY2(server.isListening(), qPrintable(server.errorString()));
        const QByteArray body = pattern(300000, 3);
        server.setDefaultReply(Reply::raw(body));
        APIService service(configFor(server.apiRoot()));
        QTemporaryDir dir;
        const QString path = dir.filePath(u"secure.bin"_s);
        Outcome outcome;
        service.downloadSharedFile(u"tok"_s, path, this, outcome.progress(), outcome.completion());
        QVERIFY(outcome.wait());
        QVERIFY2(*outcome.result, outcome.why());
        QCOMPARE(contents(path), body);
    }

    void progress_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<int>("minimumSteps"); // reports before the final one

        QTest::addRow("fast body: only the final report")
            << Reply::raw(pattern(200000)) << true << 0;
        // Twelve pieces of 8192 bytes, 50 ms apart, take about 600 ms. With reports at least 100
        // ms apart that leaves room for about five, so asking for three allows for a slow machine.
        QTest::addRow("slow body") << Reply::slowBody(pattern(12 * 8192), 8192, 50) << true << 3;
        QTest::addRow("slow body without length")
            << Reply::slowBody(pattern(12 * 8192), 8192, 50).withoutContentLength() << false << 3;
    }

    // Fixes the contract of the reports: byte counts rise, reports before the final one keep their
    // distance, and the last one says 1.0 with the full size.
    void progress() {
        QFETCH(Reply, reply);
        QFETCH(bool, announced);
        QFETCH(int, minimumSteps);
        TestServer server;
        server.setDefaultReply(reply);
        APIService service(configFor(server.apiRoot()));
        Outcome outcome;
        service.downloadFile({}, {}, this, outcome.progress(), outcome.completion());
        QVERIFY(outcome.wait());
        QVERIFY2(*outcome.result, outcome.why());
        const qint64 total = reply.body().size();
        QCOMPARE(outcome.result->value().size(), total);
        QVERIFY(!outcome.reportedAfterResult);

        const QList<Report> &reports = outcome.reports;
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.constLast().fraction, 1.0);
        QCOMPARE(reports.constLast().bytes, total);
        const qsizetype steps = reports.size() - 1;
        // Zero means exactly none here, not merely a lower bound: a fast body must not cause any
        // report before the final one.
        if (minimumSteps == 0)
            QCOMPARE(steps, 0);
        QVERIFY2(steps >= minimumSteps, qPrintable(QString::number(steps)));
        for (qsizetype i = 0; i < steps; ++i) {
            const Report &r = reports.at(i);
            // Without a length the last bytes can be in before the close that ends the body.
            QVERIFY(r.bytes > 0 && r.bytes <= total);
            // With a length, 24576 of 98304 bytes must read 0.25. Without one the fraction stays
            // at 0.0 and only the byte count shows movement.
            QCOMPARE(r.fraction, announced ? double(r.bytes) / double(total) : 0.0);
            if (i > 0) {
                QVERIFY(r.bytes > reports.at(i - 1).bytes);
                // The loop stops before the final report, which may follow the one before it at
                // once.
                QVERIFY2(r.atMs - reports.at(i - 1).atMs >= 100,
                         qPrintable(u"%1 ms apart"_s.arg(r.atMs - reports.at(i - 1).atMs)));
            }
        }
    }

    void failuresBeforeSending_data() {
        QTest::addColumn<QString>("apiRoot"); // empty: the test server's
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("kind");
        // The kinds travel as plain integers, so the enum needs no metatype declaration of its
        // own.
        const int badUrl = int(ServiceError::Kind::BadUrl);
        const int file = int(ServiceError::Kind::FileWrite);
        QTest::addRow("not a URL") << u"https://exa mple.com/api/"_s << u"out.bin"_s << badUrl;
        QTest::addRow("plain http elsewhere")
            << u"http://drive.example.com/api/"_s << u"out.bin"_s << badUrl;
        QTest::addRow("folder under a file") << QString() << u"afile/out.bin"_s << file;
        QTest::addRow("destination is a folder") << QString() << u"folder"_s << file;
        QTest::addRow("read-only folder") << QString() << u"locked/out.bin"_s << file;
    }

    // Expects the service to find a bad address or an unusable destination before it contacts the
    // server: no request, no progress report and no new directory entry.
    void failuresBeforeSending() {
        QFETCH(QString, apiRoot);
        QFETCH(QString, destination);
        QFETCH(int, kind);
        QTemporaryDir dir;
        QFile afile(dir.filePath(u"afile"_s));
        QVERIFY(afile.open(QIODevice::WriteOnly));
        afile.close();
        QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
        QVERIFY(QDir(dir.path()).mkdir(u"locked"_s));
        // Without the write permission nothing can be created in the folder, although it can still
        // be listed and entered.
        QFile::setPermissions(dir.filePath(u"locked"_s), QFile::ReadOwner | QFile::ExeOwner);
        if (destination.startsWith(u"locked/")) {
            QFile probe(dir.filePath(u"locked/probe"_s));
            // A privileged user may write in spite of the permissions, which would make the row
            // fail for no fault of the service. Trying it out is surer than asking for the user,
            // and the probe is removed before the skip.
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                QSKIP("Folder permissions do not stop this user (root?)");
            }
        }
        // Taken after the setup and the probe, so any difference at the end comes from the
        // download.
        const QStringList entriesBefore = entries(dir.path());

        TestServer server;
        server.setDefaultReply(Reply::raw("never"));
        APIService service(configFor(apiRoot.isEmpty() ? server.apiRoot() : apiRoot));
        Outcome outcome;
        service.downloadFile({}, dir.filePath(destination), this, outcome.progress(),
                             outcome.completion());
        QVERIFY(outcome.wait());
        QVERIFY(!*outcome.result);
        QCOMPARE(int(outcome.result->error().kind), kind);
        QVERIFY(!outcome.result->error().description.isEmpty());
        QVERIFY(outcome.reports.isEmpty());
        // A request wrongly sent all the same would arrive within this spell.
        QTest::qWait(50);
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(entries(dir.path()), entriesBefore);
        QFile::setPermissions(dir.filePath(u"locked"_s),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Reads the destination from within the progress callback, while the body is still coming in,
    // to show that the old content is replaced in one go at the end.
    void existingFileStaysUntilTheNewOneIsComplete() {
        TestServer server;
        const QByteArray body = pattern(10 * 4096, 5);
        server.setDefaultReply(Reply::slowBody(body, 4096, 40));
        APIService service(configFor(server.apiRoot()));
        QTemporaryDir dir;
        const QString path = dir.filePath(u"report.pdf"_s);
        {
            // The inner scope closes the file, which flushes the old text to disk before the
            // download begins.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("the old report");
        }
        QList<QByteArray> seenDuringDownload;
        Outcome outcome;
        // Kept so that the lambda below can look at the file first and still pass each report on
        // to the Outcome.
        auto record = outcome.progress();
        service.downloadFile(
            {}, path, this,
            [&](double fraction, qint64 bytes) {
                // The final report is left out, since the new content may already be in place by
                // then.
                if (fraction < 1.0)
                    seenDuringDownload.append(contents(path));
                record(fraction, bytes);
            },
            outcome.completion());
        QVERIFY(outcome.wait());
        QVERIFY2(*outcome.result, outcome.why());
        // Without a single look during the transfer the loop below would pass without having
        // checked anything.
        QVERIFY(!seenDuringDownload.isEmpty());
        for (const QByteArray &seen : seenDuringDownload)
            QCOMPARE(seen, "the old report");
        QCOMPARE(contents(path), body);
    }

    void largeBodyStreamsWithBoundedMemory_data() {
        QTest::addColumn<bool>("shared");
        QTest::addRow("POST download") << false;
        QTest::addRow("GET download") << true;
    }

    // Downloads 64 MiB to a file and checks both the peak memory on the way and the content
    // afterwards.
    void largeBodyStreamsWithBoundedMemory() {
        QFETCH(bool, shared);
        constexpr qint64 kLength = qint64(64) << 20;
        FloodServer server(kLength);
        APIService service(configFor(server.apiRoot()));
        QTemporaryDir dir;
        const QString path = dir.filePath(u"large.bin"_s);

        // The baseline is the current size, taken before the download has allocated anything.
        const qint64 rssBeforeKb = statusKilobytes("VmRSS:");
        QFile clearRefs(u"/proc/self/clear_refs"_s);
        // On Linux, writing 5 to this file resets the peak resident size to the current one.
        // Otherwise a peak left by an earlier test would count against this download.
        if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
            QSKIP("The peak resident size cannot be reset here");
        // QFile buffers what is written, so closing makes sure the reset has reached the kernel
        // before the download starts.
        clearRefs.close();

        // A main thread that is busy now and then, as a user interface is: the body must wait
        // in the server's socket meanwhile, not pile up in our memory.
        QTimer busy;
        busy.setInterval(5);
        // Each timeout blocks the event loop for 20 ms against an interval of 5 ms, so data keeps
        // arriving while nobody can read it.
        connect(&busy, &QTimer::timeout, this, [] { QThread::msleep(20); });
        busy.start();
        Outcome outcome;
        if (shared)
            service.downloadSharedFile(u"tok"_s, path, this, outcome.progress(),
                                       outcome.completion());
        else
            service.downloadFile({}, path, this, outcome.progress(), outcome.completion());
        QVERIFY(outcome.wait(60000));
        busy.stop();
        QVERIFY2(*outcome.result, outcome.why());
        const qint64 growthMb = (statusKilobytes("VmHWM:") - rssBeforeKb) / 1024;
        // A baseline of 40960 kB and a peak of 51200 kB give 10 and pass. Holding the whole body
        // in memory would add about 64 and fail clearly.
        QVERIFY2(growthMb < 16, qPrintable(u"peak grew by %1 MB"_s.arg(growthMb)));

        QFile file(path);
        QCOMPARE(file.size(), kLength);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Spot checks across the body: every block must sit at its own offset.
        for (qint64 offset = 0; offset < kLength; offset += (qint64(3) << 20) + 12345) {
            QVERIFY(file.seek(offset));
            const QByteArray block = file.read(4096);
            for (qsizetype i = 0; i < block.size(); ++i)
                QCOMPARE(block.at(i), floodByte(offset + i));
        }
    }
};

// The tests need an event loop for sockets and timers but no display, so the variant without a GUI
// is enough.
QTEST_GUILESS_MAIN(DownloadServiceTest)
#include "tst_downloadservice.moc"

// SPDX-License-Identifier: Apache-2.0
// How transfers take their turn and report: at most four at a time per kind, waiting rows in
// order, and an upload's progress over a slow link.
#include "transfers/DownloadManager.h"
#include "transfers/TransferListModel.h"
#include "transfers/UploadManager.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "UploadTestKit.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

class NoDialog : public SaveDialog {
public:
    void chooseSaveLocation(const QString &, Answer answer) override { answer(std::nullopt); }
};

// A plain HTTP server that takes a request body slowly, a few kilobytes at a time, the way a
// slow uplink does, and answers once the whole body is in.
class SlowReader : public QObject {
public:
    SlowReader(int bytesPerTick, int tickMs, QByteArray reply)
        : m_bytesPerTick(bytesPerTick)
        , m_reply(std::move(reply)) {
        m_tick.setInterval(tickMs);
        connect(&m_tick, &QTimer::timeout, this, [this] { drain(); });
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_socket = m_server.nextPendingConnection();
            m_socket->setReadBufferSize(m_bytesPerTick);
            m_tick.start();
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    QString apiRoot() const { return u"http://127.0.0.1:%1/api/"_s.arg(m_server.serverPort()); }

private:
    void drain() {
        if (!m_socket)
            return;
        m_received += m_socket->read(m_bytesPerTick);
        const qsizetype headEnd = m_received.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const qsizetype lengthAt = m_received.indexOf("Content-Length: ");
        const qint64 length =
            m_received.mid(lengthAt + 16, m_received.indexOf("\r\n", lengthAt) - lengthAt - 16)
                .toLongLong();
        if (m_received.size() - headEnd - 4 < length)
            return;
        m_tick.stop();
        m_socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                        QByteArray::number(m_reply.size()) + "\r\n\r\n" + m_reply);
        m_socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QTimer m_tick;
    int m_bytesPerTick;
    QByteArray m_reply;
    QByteArray m_received;
};

ServiceConfig plainConfig(const QString &apiRoot) {
    ServiceConfig config;
    config.apiRoot = apiRoot;
    config.scrambleOffset = kOffset;
    return config;
}

} // namespace

class TransferQueueTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;

private slots:
    void atMostFourRunAtOnce_data() {
        QTest::addColumn<bool>("uploads");
        QTest::addRow("uploads") << true;
        QTest::addRow("downloads") << false;
    }

    void atMostFourRunAtOnce() {
        QFETCH(bool, uploads);
        TestServer server;
        server.setDefaultReply(
            (uploads ? okEnvelope() : Reply::raw("file body", "application/octet-stream"))
                .withDelay(400));
        APIService service(configFor(server));
        UploadManager up(&service);
        NoDialog dialog;
        DownloadManager down(&service, &dialog);
        const QString source = writeFile(m_files, u"source.txt"_s, "content");
        // The order the queue starts downloads in. The server's order of arrival shows it only
        // within a wave: requests started together race to the server on connections of their
        // own.
        QStringList started;
        connect(&down, &DownloadManager::taskChanged, this, [&](int row) {
            const DownloadTask &task = down.downloads().at(row);
            if (task.status.is(DownloadPhase::downloading) && !started.contains(task.filename))
                started.append(task.filename);
        });
        QStringList order;
        for (int i = 0; i < 10; ++i) {
            const QString name = u"f%1.txt"_s.arg(i);
            if (uploads)
                up.enqueueUpload({source, u"T"_s, {}, name, false});
            else
                down.enqueueDownload({name, m_files.filePath(name), u"T"_s, {}, name, {}});
        }
        QVERIFY(server.waitForRequests(4));
        // The rest wait as pending rows while the first four are held up; a fifth request,
        // wrongly sent, would reach the server within this quiet spell.
        QTest::qWait(250);
        QCOMPARE(server.requests().size(), 4);
        if (uploads) {
            QCOMPARE(up.count(), 10);
            for (int i = 4; i < 10; ++i)
                QVERIFY(up.uploads().at(i).status.is(UploadPhase::pending));
        } else {
            for (int i = 4; i < 10; ++i)
                QVERIFY(down.downloads().at(i).status.is(DownloadPhase::pending));
        }
        // Then they start in order as slots free up.
        QVERIFY(server.waitForRequests(10, 5000));
        QTRY_COMPARE(uploads ? up.activeCount() : down.activeCount(), 0);
        QVERIFY(server.requests().size() == 10);
        if (!uploads) {
            QStringList asked;
            for (const RecordedRequest &request : server.requests())
                asked.append(request.formFields().value(u"filename"_s));
            QStringList expected;
            for (int i = 0; i < 10; ++i)
                expected.append(u"f%1.txt"_s.arg(i));
            QCOMPARE(started, expected);
            const auto sorted = [](QStringList names) {
                names.sort();
                return names;
            };
            QCOMPARE(sorted(asked.mid(0, 4)), expected.mid(0, 4));
            QCOMPARE(sorted(asked), sorted(expected));
        }
    }

    // Edits of tasks still waiting their turn, alike for both kinds through the one list
    // interface: a removed waiting task is dropped from the queue, a cancelled one stays
    // listed as cancelled, and neither ever reaches the server. One slot, so the second and
    // third tasks wait while the first is held up.
    void waitingTasksLeaveTheQueue_data() {
        QTest::addColumn<bool>("uploads");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("statuses"); // once all have ended
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("batchDone"); // whether any of the batch succeeded
        for (const bool uploads : {true, false}) {
            const char *kind = uploads ? "uploads" : "downloads";
            QTest::addRow("%s, remove the second", kind)
                << uploads << u"remove"_s << QStringList{u"completed"_s, u"completed"_s} << 2
                << true;
            QTest::addRow("%s, cancel the second", kind)
                << uploads << u"cancel"_s
                << QStringList{u"completed"_s, u"cancelled"_s, u"completed"_s} << 2 << true;
            QTest::addRow("%s, cancel all", kind)
                << uploads << u"cancelAll"_s
                << QStringList{u"cancelled"_s, u"cancelled"_s, u"cancelled"_s} << 1 << false;
        }
    }

    void waitingTasksLeaveTheQueue() {
        QFETCH(bool, uploads);
        QFETCH(QString, edit);
        QFETCH(QStringList, statuses);
        QFETCH(int, requests);
        QFETCH(bool, batchDone);

        TestServer server;
        server.setDefaultReply(
            (uploads ? okEnvelope() : Reply::raw("file body", "application/octet-stream"))
                .withDelay(300));
        APIService service(configFor(server));
        UploadManager up(&service);
        NoDialog dialog;
        DownloadManager down(&service, &dialog);
        up.setMaxConcurrent(1);
        down.setMaxConcurrent(1);
        TransferList *list = uploads ? static_cast<TransferList *>(&up) : &down;
        std::unique_ptr<QAbstractListModel> model(list->createListModel(nullptr));

        bool done = false;
        const auto batch = TransferBatch::make([&] { done = true; });
        const QString source = writeFile(m_files, u"source.txt"_s, "content");
        QList<QUuid> ids;
        for (int i = 0; i < 3; ++i) {
            const QString name = u"w%1.txt"_s.arg(i);
            ids.append(uploads ? up.enqueueUpload({source, u"T"_s, {}, name, false}, batch)
                               : down.enqueueDownload(
                                     {name, m_files.filePath(name), u"T"_s, {}, name, {}}, batch));
        }
        QVERIFY(server.waitForRequests(1));
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->activeCount(), 3);

        if (edit == u"remove") {
            list->removeTask(ids.at(1));
            QCOMPARE(list->count(), 2);
            QCOMPARE(list->activeCount(), 2);
        } else if (edit == u"cancel") {
            list->cancelTask(ids.at(1));
            QCOMPARE(model->index(1, 0).data(TransferListModelBase::StatusRole).toString(),
                     u"cancelled"_s);
            QCOMPARE(list->activeCount(), 2);
        } else {
            list->cancelAll();
        }

        QTRY_COMPARE_WITH_TIMEOUT(list->activeCount(), 0, 5000);
        QStringList now;
        for (int row = 0; row < model->rowCount(); ++row)
            now.append(model->index(row, 0).data(TransferListModelBase::StatusRole).toString());
        QCOMPARE(now, statuses);
        // Every job has ended, so nothing can start any more.
        QCOMPARE(server.requests().size(), requests);
        QCOMPARE(done, batchDone);
    }

    // Over a slow link the bar moves with the body, without flooding the list.
    void uploadProgressFollowsTheBody() {
        // Large enough that the loopback's socket buffers take only the first part at once.
        const QString path = writeFile(m_files, u"slow.bin"_s, QByteArray(40'000'000, 'q'));
        SlowReader server(200'000, 10, okEnvelope().body());
        APIService service(plainConfig(server.apiRoot()));
        UploadManager uploads(&service);
        QList<QPair<qint64, double>> seen; // (ms since start, progress)
        QElapsedTimer clock;
        clock.start();
        connect(&uploads, &UploadManager::taskChanged, this, [&](int row) {
            const double p = uploads.uploads().at(row).progress;
            if (seen.isEmpty() || seen.last().second != p)
                seen.append({clock.elapsed(), p});
        });
        uploads.enqueueUpload({path, u"T"_s, {}, {}, false});
        QTRY_VERIFY_WITH_TIMEOUT(uploads.activeCount() == 0, 30000);
        QVERIFY(uploads.uploads().at(0).status.is(UploadPhase::completed));

        QString trace;
        for (const auto &[ms, p] : seen)
            trace += u"%1ms:%2 "_s.arg(ms).arg(p);
        QVERIFY2(seen.size() >= 5, qPrintable(trace));
        QCOMPARE(seen.first().second, 0.1);
        QCOMPARE(seen.last().second, 1.0);
        int between = 0;
        for (int i = 1; i < seen.size(); ++i) {
            QVERIFY2(seen.at(i).second > seen.at(i - 1).second, qPrintable(trace));
            between += seen.at(i).second > 0.1 && seen.at(i).second < 1.0;
            // At most ten a second. A report can reach the list late behind a busy event loop,
            // so one gap gets slack; over ten gaps such delays cancel out.
            if (i < seen.size() - 1)
                QVERIFY2(seen.at(i).first - seen.at(i - 1).first >= 50, qPrintable(trace));
            if (i >= 10 && i < seen.size() - 1)
                QVERIFY2(seen.at(i).first - seen.at(i - 10).first >= 900, qPrintable(trace));
        }
        QVERIFY2(between >= 3, qPrintable(trace));
    }
};

QTEST_GUILESS_MAIN(TransferQueueTest)
#include "tst_transferqueue.moc"

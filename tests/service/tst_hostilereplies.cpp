// SPDX-License-Identifier: Apache-2.0
// Replies that try to exhaust the client: an envelope reply far larger than any listing, one
// that announces such a size, and a header that never ends. Each ends the call with a clear
// failure after a bounded amount of it has been read. Downloads that come compressed, though
// asked for as stored (cut short, or inflating to far more than they announce), leave no file.
// A client too busy to read holds the sender back instead of taking the reply in unread.
#include "service/APIService.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "CallKinds.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

enum class Hostility { EndlessBody, AnnouncedHugeBody, EndlessHeader };

// Answers every request, as soon as its head is in, with a reply that goes on for as long as
// the client keeps reading, and counts what it managed to send.
class FloodServer : public QObject {
public:
    explicit FloodServer(Hostility hostility)
        : m_hostility(hostility)
        , m_piece(256 * 1024, 'A') {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    QString apiRoot() const { return u"http://127.0.0.1:%1/api/"_s.arg(m_server.serverPort()); }
    qint64 sent() const { return m_sent; }
    bool clientHungUp() const { return m_hungUp; }

private:
    void serve(QTcpSocket *socket) {
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_hungUp = true;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            socket->readAll();
            if (socket->property("answering").toBool())
                return;
            socket->setProperty("answering", true);
            switch (m_hostility) {
            case Hostility::EndlessBody:
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n");
                break;
            case Hostility::AnnouncedHugeBody:
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n");
                break;
            case Hostility::EndlessHeader:
                socket->write("HTTP/1.1 200 OK\r\nX-Padding: ");
                break;
            }
            feed(socket);
        });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { feed(socket); });
    }

    void feed(QTcpSocket *socket) {
        // Past this, the client has plainly not stopped reading.
        if (m_sent > qint64(2) * 1024 * 1024 * 1024)
            return;
        while (socket->bytesToWrite() < 2 * m_piece.size()) {
            socket->write(m_piece);
            m_sent += m_piece.size();
        }
    }

    QTcpServer m_server;
    Hostility m_hostility;
    QByteArray m_piece;
    qint64 m_sent = 0;
    bool m_hungUp = false;
};

// Answers every request with one fixed head and body, then hangs up.
class ScriptedServer : public QObject {
public:
    explicit ScriptedServer(QByteArray reply)
        : m_reply(std::move(reply)) {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    if (socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    socket->write(m_reply);
                    socket->disconnectFromHost();
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    QString apiRoot() const { return u"http://127.0.0.1:%1/api/"_s.arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
    QByteArray m_reply;
};

// `size` zero bytes in gzip's format.
QByteArray gzippedZeros(qint64 size) {
    QProcess gzip;
    gzip.start(u"sh"_s, {u"-c"_s, u"head -c %1 /dev/zero | gzip -1 -n -c"_s.arg(size)});
    if (!gzip.waitForFinished(120000) || gzip.exitCode() != 0)
        return {};
    return gzip.readAllStandardOutput();
}

// Streams a long body without a length from a thread of its own, with blocking sockets, so it
// goes on sending while the client's thread is busy: how far it gets shows how much the client
// takes in without reading it.
class ThreadedStreamer {
public:
    static constexpr qint64 kBodySize = qint64(128) << 20;

    ThreadedStreamer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            qFatal("streamer: cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serveOne(); });
    }
    ~ThreadedStreamer() {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }

    QString apiRoot() const { return u"http://127.0.0.1:%1/api/"_s.arg(m_port); }
    qint64 sent() const { return m_sent; }

private:
    void serveOne() {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        // Wakes now and then to see whether the test is over.
        const timeval tick{0, 100000};
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &tick, sizeof tick);
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        std::vector<char> buffer(256 * 1024, 'A');
        QByteArray head;
        while (!head.contains("\r\n\r\n") && !m_stop) {
            const ssize_t got = ::recv(client, buffer.data(), buffer.size(), 0);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                break;
            if (got > 0)
                head.append(buffer.data(), got);
        }
        std::fill(buffer.begin(), buffer.end(), 'A');
        const QByteArray replyHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                                     "Connection: close\r\n\r\n";
        ::send(client, replyHead.constData(), size_t(replyHead.size()), MSG_NOSIGNAL);
        while (m_sent < kBodySize && !m_stop) {
            const ssize_t n = ::send(client, buffer.data(), buffer.size(), MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                break; // the client hung up
            m_sent += n;
        }
        ::close(client);
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};

enum class CompressedDownload { CutWithLength, CutWithoutLength, Bomb };

qint64 statusKilobytes(const char *field) {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

Q_DECLARE_METATYPE(Hostility)
Q_DECLARE_METATYPE(CompressedDownload)

class HostileRepliesTest : public QObject {
    Q_OBJECT

private slots:
    void refusedWithBoundedReading_data() {
        QTest::addColumn<CallKind>("kind");
        QTest::addColumn<Hostility>("hostility");
        const std::pair<const char *, Hostility> hostilities[] = {
            {"endless body", Hostility::EndlessBody},
            {"announced 2 GB body", Hostility::AnnouncedHugeBody},
            {"endless header", Hostility::EndlessHeader},
        };
        for (const CallKind kind : {CallKind::Listing, CallKind::Upload}) {
            for (const auto &[name, hostility] : hostilities) {
                // Qt's network manager reads a reply's head without a limit of its own; only
                // the upload's engine bounds it so far.
                if (kind == CallKind::Listing && hostility == Hostility::EndlessHeader)
                    continue;
                QTest::addRow("%s, %s", kind == CallKind::Listing ? "listing" : "upload", name)
                    << kind << hostility;
            }
        }
    }

    void refusedWithBoundedReading() {
        QFETCH(CallKind, kind);
        QFETCH(Hostility, hostility);
        constexpr qint64 kCap = 8 * 1024 * 1024;

        FloodServer server(hostility);
        ServiceConfig config;
        config.apiRoot = server.apiRoot();
        config.scrambleOffset = kCallOffset;
        config.maxReplySize = kCap;
        APIService service(config);
        const CallOutcome outcome = runCall(service, kind, this, 60000);
        QVERIFY(outcome.done);
        QVERIFY2(outcome.error, "a hostile reply was taken for a reply");
        QCOMPARE(outcome.error->kind, ServiceError::Kind::Transport);
        QVERIFY(!outcome.error->isCancellation());
        QVERIFY2(!outcome.error->description.isEmpty(), "no reason given");
        if (hostility != Hostility::EndlessHeader)
            QVERIFY2(outcome.error->description.contains(u"larger than the 8 MB"_s),
                     qPrintable(outcome.error->description));
        QTRY_VERIFY(server.clientHungUp());
        // What the kernel's buffers hold aside, the client stopped reading near the cap.
        QVERIFY2(server.sent() < kCap + 32 * 1024 * 1024,
                 qPrintable(QString::number(server.sent())));
    }

    // While the client's thread is busy, Qt's network thread must stop reading at the reply's
    // small buffer: a limit it does not apply lets a reply fill the memory behind the cap.
    void busyClientHoldsBackTheSender_data() {
        QTest::addColumn<CallKind>("kind");
        QTest::addRow("listing") << CallKind::Listing;
        QTest::addRow("download") << CallKind::Download;
        QTest::addRow("download into memory") << CallKind::Thumbnail;
        QTest::addRow("shared download") << CallKind::SharedDownload;
    }

    void busyClientHoldsBackTheSender() {
        QFETCH(CallKind, kind);
        ThreadedStreamer server;
        ServiceConfig config;
        config.apiRoot = server.apiRoot();
        config.scrambleOffset = kCallOffset;
        QTemporaryDir folder;
        {
            APIService service(config);
            const Params params{
                {u"token"_s, u"T"_s}, {u"dir"_s, QString()}, {u"filename"_s, u"f"_s}};
            switch (kind) {
            case CallKind::Listing:
                service.request<ViewAllData>(u"viewAll.php"_s, params, this,
                                             [](ServiceReply<ViewAllData>) {});
                break;
            case CallKind::Download:
            case CallKind::Thumbnail:
                service.downloadFile(
                    params, kind == CallKind::Download ? folder.filePath(u"f"_s) : QString(), this,
                    {}, [](Expected<DownloadResult, ServiceError>) {});
                break;
            default:
                service.downloadSharedFile(u"S"_s, folder.filePath(u"s"_s), this, {},
                                           [](Expected<DownloadResult, ServiceError>) {});
                break;
            }
            QTRY_VERIFY(server.sent() > 0);
            const qint64 before = server.sent();
            QThread::msleep(1500); // busy: nothing on this thread reads the reply
            const qint64 sentWhileBusy = server.sent() - before;
            QVERIFY2(sentWhileBusy < qint64(32) << 20,
                     qPrintable(u"%1 MB taken in unread"_s.arg(sentWhileBusy >> 20)));
        }
    }

    void compressedDownloadLeavesNoFile_data() {
        QTest::addColumn<CompressedDownload>("shape");
        QTest::addColumn<bool>("shared");
        const std::pair<const char *, CompressedDownload> shapes[] = {
            {"cut gzip with a length", CompressedDownload::CutWithLength},
            {"cut gzip without a length", CompressedDownload::CutWithoutLength},
            {"gzip bomb", CompressedDownload::Bomb},
        };
        for (const bool shared : {false, true}) {
            for (const auto &[name, shape] : shapes)
                QTest::addRow("%s, %s", shared ? "shared download" : "download", name)
                    << shape << shared;
        }
    }

    void compressedDownloadLeavesNoFile() {
        QFETCH(CompressedDownload, shape);
        QFETCH(bool, shared);
        // 1 GB of zeros shrinks to about 4.5 MB.
        static const QByteArray bomb = gzippedZeros(qint64(1) << 30);
        static const QByteArray small = gzippedZeros(qint64(4) << 20);
        QVERIFY2(!bomb.isEmpty() && !small.isEmpty(), "gzip did not run");

        QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                           "Content-Encoding: gzip\r\n";
        switch (shape) {
        case CompressedDownload::CutWithLength:
            reply += "Content-Length: " + QByteArray::number(small.size()) + "\r\n\r\n" +
                     small.left(small.size() / 2);
            break;
        case CompressedDownload::CutWithoutLength:
            reply += "Connection: close\r\n\r\n" + small.left(small.size() / 2);
            break;
        case CompressedDownload::Bomb:
            reply += "Content-Length: " + QByteArray::number(bomb.size()) + "\r\n\r\n" + bomb;
            break;
        }
        ScriptedServer server(reply);
        ServiceConfig config;
        config.apiRoot = server.apiRoot();
        config.scrambleOffset = kCallOffset;
        APIService service(config);

        QTemporaryDir folder;
        const QString destination = folder.filePath(u"file.bin"_s);
        bool done = false;
        std::optional<ServiceError> error;
        const auto completion = [&](Expected<DownloadResult, ServiceError> result) {
            done = true;
            if (!result)
                error = result.error();
        };
        const qint64 rssBeforeKb = statusKilobytes("VmRSS:");
        if (shared)
            service.downloadSharedFile(u"tok"_s, destination, this, {}, completion);
        else
            service.downloadFile({{u"token"_s, u"t"_s}}, destination, this, {}, completion);
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY2(error, "a compressed reply was kept as the file");
        QVERIFY(!error->isCancellation());
        QVERIFY2(!error->description.isEmpty(), "no reason given");
        QVERIFY2(
            QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            "a file was left behind");
        const qint64 growthMb = (statusKilobytes("VmHWM:") - rssBeforeKb) / 1024;
        QVERIFY2(growthMb < 64, qPrintable(u"grew by %1 MB"_s.arg(growthMb)));
    }
};

QTEST_GUILESS_MAIN(HostileRepliesTest)
#include "tst_hostilereplies.moc"

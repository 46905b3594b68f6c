// Replies that try to exhaust the client: an envelope reply far larger than any listing, one
// that announces such a size, and a header that never ends. Each ends the call with a clear
// failure after a bounded amount of it has been read.
#include "service/APIService.h"

#include <QTcpServer>
#include <QTcpSocket>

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

} // namespace

Q_DECLARE_METATYPE(Hostility)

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
};

QTEST_GUILESS_MAIN(HostileRepliesTest)
#include "tst_hostilereplies.moc"

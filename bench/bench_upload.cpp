// SPDX-License-Identifier: Apache-2.0
// A 1 GiB upload to a loopback server: our streamed multipart upload against curl posting the
// same form to the same server, measured in the same run, and our peak memory while it runs.
// Each round times one upload of ours and one of curl (by curl's own time_total, so that
// starting its process is not counted); the figure is the median of the rounds' ratios.
//
// The server reads on its own threads with plain blocking sockets, outside the event loop of the
// upload it measures, and throws the body away as fast as it arrives. The file is read once
// before the first round, so that neither client pays for filling the page cache.
#include "BenchSupport.h"
#include "service/APIService.h"
#include "servicewire/ScrambledReply.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

using namespace quorvel;
using namespace quorvel::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr int kOffset = 3;
constexpr qint64 kFileSize = qint64(1) << 30;
constexpr int kRounds = 5;

// Accepts connections on 127.0.0.1 and answers each request with an envelope once its whole body
// (Content-Length bytes) has been read and dropped.
class DiscardServer {
public:
    DiscardServer() {
        m_listener = listenOnLoopback(16, &m_port);
        if (m_listener < 0)
            qFatal("bench server: cannot listen: %s", std::strerror(errno));
        m_reply = envelopeReply();
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    ~DiscardServer() {
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_acceptor.join();
        for (std::thread &t : m_connections)
            t.join();
    }

    quint16 port() const { return m_port; }
    // The last request's body: how many bytes it had and whether it ended like a closed form.
    qint64 lastBodyBytes() const { return m_lastBodyBytes; }
    bool lastBodyEndedAsForm() const { return m_lastEndedAsForm; }

private:
    static QByteArray envelopeReply() {
        const QByteArray body =
            scrambleReply(R"({"status":true,"data":"uploaded","errMsg":null})", kOffset);
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

    void acceptLoop() {
        while (!m_stopping) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                return;
            m_connections.emplace_back([this, client] { serve(client); });
        }
    }

    void serve(int client) {
        std::vector<char> buffer(1 << 20);
        QByteArray head;
        qsizetype headEnd = -1;
        ssize_t got = 0;
        while (headEnd < 0 && (got = ::recv(client, buffer.data(), buffer.size(), 0)) > 0) {
            head.append(buffer.data(), got);
            headEnd = head.indexOf("\r\n\r\n");
        }
        if (headEnd < 0) {
            ::close(client);
            return;
        }
        const QByteArray lower = head.left(headEnd).toLower();
        const qsizetype at = lower.indexOf("content-length:");
        const qint64 length =
            at < 0 ? 0
                   : lower.mid(at + 15, lower.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        // curl holds back a large body until the server agrees to take it.
        if (lower.contains("expect: 100-continue"))
            sendAll(client, "HTTP/1.1 100 Continue\r\n\r\n");

        QByteArray last = head.mid(headEnd + 4).right(64);
        qint64 received = head.size() - headEnd - 4;
        while (received < length) {
            got = ::recv(client, buffer.data(), std::min<qint64>(buffer.size(), length - received),
                         0);
            if (got <= 0)
                break;
            received += got;
            last = (last + QByteArray::fromRawData(buffer.data(), got).right(64)).right(64);
        }
        m_lastBodyBytes = received;
        m_lastEndedAsForm = last.endsWith("--\r\n");
        sendAll(client, m_reply);
        ::shutdown(client, SHUT_WR);
        while (::recv(client, buffer.data(), buffer.size(), 0) > 0) {
        }
        ::close(client);
    }

    static void sendAll(int client, const QByteArray &bytes) {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(client, bytes.constData() + sent, bytes.size() - sent, 0);
            if (n <= 0)
                return;
            sent += n;
        }
    }

    int m_listener = -1;
    quint16 m_port = 0;
    QByteArray m_reply;
    std::atomic<bool> m_stopping{false};
    std::atomic<qint64> m_lastBodyBytes{0};
    std::atomic<bool> m_lastEndedAsForm{false};
    std::thread m_acceptor;
    std::vector<std::thread> m_connections; // only the acceptor thread adds to it
};

// Our upload, from the call to its decoded reply; -1 if it failed.
double ours(APIService &service, const QString &path) {
    QEventLoop loop;
    bool ok = false;
    QElapsedTimer timer;
    timer.start();
    service.upload(
        path, u"T"_s, QString(), &loop, [](double, qint64, qint64) {},
        [&](ServiceReply<QString> reply) {
            ok = reply && reply->isSuccess();
            if (!reply)
                std::printf("# upload failed: %s\n", qPrintable(reply.error().description));
            loop.quit();
        });
    loop.exec();
    return ok ? timer.nsecsElapsed() / 1e9 : -1;
}

// curl's own time for the transfer, from its start to the reply; -1 if it failed.
double curl(const QString &curlPath, const QString &path, const QString &url) {
    QProcess process;
    process.start(curlPath, {u"-s"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s, u"%{time_total}"_s, u"-F"_s,
                             u"token=T"_s, u"-F"_s, u"dir="_s, u"-F"_s, u"file=@"_s + path, url});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        std::printf("# curl failed: %s\n", process.readAllStandardError().constData());
        return -1;
    }
    bool ok = false;
    const double seconds = process.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? seconds : -1;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString curlPath = bench::findCurl();
    if (curlPath.isEmpty())
        return 1;

    QTemporaryDir dir;
    const QString path = dir.filePath(u"one-gibibyte.bin"_s);
    {
        QFile file(path);
        // Sparse: the kernel hands out zeros without touching the disk, for both clients alike.
        if (!file.open(QIODevice::WriteOnly) || !file.resize(kFileSize)) {
            std::printf("# cannot create the test file\n");
            return 1;
        }
    }

    {
        QFile file(path);
        std::vector<char> buffer(1 << 20);
        if (file.open(QIODevice::ReadOnly)) {
            while (file.read(buffer.data(), qint64(buffer.size())) > 0) {
            }
        }
    }

    DiscardServer server;
    ServiceConfig config;
    config.apiRoot = u"http://127.0.0.1:%1/api/"_s.arg(server.port());
    config.scrambleOffset = kOffset;
    APIService service(config);
    const QString url = config.apiRoot + u"upload.php"_s;

    QList<double> ratios;
    double peak = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (!resetPeakRss())
            std::printf("# cannot reset the peak RSS; VmHWM covers the whole run\n");
        const double mine = ours(service, path);
        peak = std::max(peak, peakRssMb());
        const qint64 ourBytes = server.lastBodyBytes();
        const bool ourForm = server.lastBodyEndedAsForm();
        const double theirs = curl(curlPath, path, url);
        if (mine < 0 || theirs < 0 || ourBytes <= kFileSize || !ourForm) {
            std::printf("# round %d failed (ours %.3f s, %lld bytes; curl %.3f s)\n", round, mine,
                        ourBytes, theirs);
            return 1;
        }
        std::printf("# round %d: ours %.3f s, curl %.3f s (%lld and %lld body bytes)\n", round,
                    mine, theirs, ourBytes, qint64(server.lastBodyBytes()));
        ratios.append(mine / theirs);
    }

    std::printf("BENCH upload_1g_ratio_vs_curl %.3f ratio\n", median(ratios));
    std::printf("BENCH upload_1g_peak_rss_mb %.1f MB\n", peak);
    return 0;
}

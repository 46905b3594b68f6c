// SPDX-License-Identifier: Apache-2.0
// A service that streams 2 GiB in reply to a listing: the call must fail cleanly at the
// envelope cap, and the figure is the client's peak resident memory meanwhile.
//
// The server writes from its own thread with plain blocking sockets, from one small buffer,
// so the memory measured is the client's alone. A process's peak is its own for good, so each
// round runs in a fresh process and the figure is the median of the rounds.
#include "BenchSupport.h"
#include "service/APIService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>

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

constexpr qint64 kReplySize = qint64(2) << 30;

class StreamingServer {
public:
    StreamingServer() {
        m_listener = listenOnLoopback(4, &m_port);
        if (m_listener < 0)
            qFatal("bench server: cannot listen: %s", std::strerror(errno));
        m_thread = std::thread([this] { serveOne(); });
    }

    ~StreamingServer() {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }

    quint16 port() const { return m_port; }
    qint64 sent() const { return m_sent; }

private:
    void serveOne() {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        std::vector<char> buffer(1 << 20, 'A');
        // The request's head, then the reply, without a length: it ends when the server stops.
        QByteArray head;
        while (!head.contains("\r\n\r\n")) {
            const ssize_t got = ::recv(client, buffer.data(), buffer.size(), 0);
            if (got <= 0)
                break;
            head.append(buffer.data(), got);
        }
        std::fill(buffer.begin(), buffer.end(), 'A');
        const QByteArray replyHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
        ::send(client, replyHead.constData(), size_t(replyHead.size()), MSG_NOSIGNAL);
        while (m_sent < kReplySize) {
            const ssize_t n = ::send(client, buffer.data(), buffer.size(), MSG_NOSIGNAL);
            if (n <= 0)
                break; // the client hung up
            m_sent += n;
        }
        ::close(client);
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};

constexpr int kRounds = 5;
constexpr char kRoundFlag[] = "--round";

// One call in this process; prints the round's peak on a line of its own.
int runRound(int argc, char **argv) {
    StreamingServer server;
    ServiceConfig config; // the default cap
    if (argc > 2)
        config.maxReplySize = qint64(QByteArray(argv[2]).toInt()) << 20;
    config.apiRoot = u"http://127.0.0.1:%1/api/"_s.arg(server.port());
    APIService service(config);

    std::printf("# resident before the call: %.1f MB\n", peakRssMb());
    QEventLoop loop;
    std::optional<ServiceReply<ViewAllData>> result;
    QElapsedTimer timer;
    timer.start();
    service.request<ViewAllData>(u"viewAll.php"_s, {{u"token"_s, u"T"_s}, {u"dir"_s, QString()}},
                                 &loop, [&](ServiceReply<ViewAllData> reply) {
                                     result = std::move(reply);
                                     loop.quit();
                                 });
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double peak = peakRssMb();
    if (*result) {
        std::printf("# a 2 GiB reply was taken as a listing\n");
        return 1;
    }
    std::printf("# failed after %.2f s and %lld bytes sent: %s\n", seconds, qint64(server.sent()),
                qPrintable(result->error().description));
    if (result->error().networkError != QNetworkReply::ProtocolFailure) {
        std::printf("# the failure is not the size refusal\n");
        return 1;
    }
    std::printf("ROUND %.1f\n", peak);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], kRoundFlag) == 0)
        return runRound(argc, argv);
    QStringList arguments{QString::fromLatin1(kRoundFlag)};
    if (argc > 1)
        arguments << QString::fromLocal8Bit(argv[1]); // the cap in MB
    std::vector<double> peaks;
    for (int round = 0; round < kRounds; ++round) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), arguments);
        if (!child.waitForFinished(300000) || child.exitStatus() != QProcess::NormalExit) {
            std::printf("# a round did not finish: %s\n", qPrintable(child.errorString()));
            return 1;
        }
        const QByteArray output = child.readAllStandardOutput();
        std::fputs(output.constData(), stdout);
        if (child.exitCode() != 0) {
            std::printf("# round %d failed\n", round + 1);
            return 1;
        }
        const qsizetype at = output.lastIndexOf("ROUND ");
        peaks.push_back(output.mid(at + 6).trimmed().toDouble());
    }
    std::sort(peaks.begin(), peaks.end());
    std::printf("BENCH envelope_2g_reply_peak_rss_mb %.1f MB\n", peaks[peaks.size() / 2]);
    return 0;
}

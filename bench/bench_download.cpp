// SPDX-License-Identifier: Apache-2.0
// A 1 GiB download into a file: our streamed download against curl, fetching the same body from
// the same loopback server in the same run, and our peak resident memory meanwhile.
//
// The server is a forked child process, so that it competes with neither side for an event loop
// and its buffers do not count in our memory. Files go to /dev/shm when there is one: the figure
// is about the transfer, not about the disk under it.
#include "BenchSupport.h"
#include "service/APIService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kBodyLength = qint64(1) << 30;
constexpr int kRounds = 5;

bool sendAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Reads one request (head and any Content-Length body) and answers it with the whole body.
void answer(int fd, const std::vector<char> &block) {
    std::string request;
    char buffer[16384];
    size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, size_t(n));
        headEnd = request.find("\r\n\r\n");
    }
    std::string head = request.substr(0, headEnd);
    std::transform(head.begin(), head.end(), head.begin(), ::tolower);
    size_t bodyLength = 0;
    if (const size_t at = head.find("content-length:"); at != std::string::npos)
        bodyLength = std::stoul(head.substr(at + 15));
    size_t bodyHave = request.size() - headEnd - 4;
    while (bodyHave < bodyLength) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        bodyHave += size_t(n);
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                              "Content-Length: " +
                              std::to_string(kBodyLength) + "\r\nConnection: close\r\n\r\n";
    if (!sendAll(fd, reply.data(), reply.size()))
        return;
    for (qint64 sent = 0; sent < kBodyLength; sent += qint64(block.size())) {
        if (!sendAll(fd, block.data(), block.size()))
            return;
    }
}

[[noreturn]] void serve(int listener) {
    std::vector<char> block(size_t(1) << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char(i % 251);
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            _exit(1);
        }
        answer(fd, block);
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
}

// Starts the server child; returns its port, or 0.
quint16 startServer(pid_t *child) {
    quint16 port = 0;
    const int listener = bench::listenOnLoopback(8, &port);
    if (listener < 0)
        return 0;
    const pid_t pid = ::fork();
    if (pid < 0)
        return 0;
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        serve(listener);
    }
    ::close(listener);
    *child = pid;
    return port;
}

bool hasWholeBody(const QString &path) {
    QFile file(path);
    if (file.size() != kBodyLength || !file.open(QIODevice::ReadOnly))
        return false;
    // The start and a block near the end, enough to see that the bytes are the server's.
    for (qint64 offset : {qint64(0), kBodyLength - 4096}) {
        file.seek(offset);
        const QByteArray block = file.read(4096);
        for (qsizetype i = 0; i < block.size(); ++i) {
            if (block.at(i) != char((offset + i) % (1 << 20) % 251))
                return false;
        }
    }
    return true;
}

// Seconds for curl to fetch the body into `path` by its own clock, or a negative number. Its
// time_total runs from the start of the transfer to its end, as our side's timer does; timing
// the process would count its start-up too.
double curlSeconds(const QString &url, const QString &path) {
    QProcess curl;
    curl.start(u"curl"_s,
               {u"-s"_s, u"-o"_s, path, u"-w"_s, u"%{size_download} %{time_total}"_s, url});
    if (!curl.waitForFinished(120000) || curl.exitStatus() != QProcess::NormalExit ||
        curl.exitCode() != 0)
        return -1;
    const QList<QByteArray> written = curl.readAllStandardOutput().trimmed().split(' ');
    bool sizeOk = false;
    bool timeOk = false;
    const qint64 size = written.value(0).toLongLong(&sizeOk);
    const double seconds = written.value(1).toDouble(&timeOk);
    if (!sizeOk || !timeOk || size != kBodyLength)
        return -1;
    return hasWholeBody(path) ? seconds : -1;
}

// Seconds for our download into `path`, or a negative number; the peak resident size in MB.
double oursSeconds(APIService &service, const QString &path, double *peakMb) {
    if (!bench::resetPeakRss())
        return -1;
    QEventLoop loop;
    std::optional<Expected<DownloadResult, ServiceError>> result;
    qint64 reports = 0;
    QElapsedTimer timer;
    timer.start();
    service.downloadFile(
        {{u"token"_s, u"bench"_s}, {u"dir"_s, {}}, {u"filename"_s, u"big.bin"_s}}, path, &loop,
        [&reports](double, qint64) { ++reports; },
        [&](Expected<DownloadResult, ServiceError> r) {
            result = std::move(r);
            loop.quit();
        });
    loop.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    *peakMb = double(bench::statusKb("VmHWM:")) / 1024.0;
    if (!result || !*result) {
        std::fprintf(stderr, "our download failed: %s\n",
                     result ? qPrintable(result->error().description) : "no result");
        return -1;
    }
    return hasWholeBody(path) ? seconds : -1;
}

} // namespace

int main(int argc, char **argv) {
    pid_t server = 0;
    const quint16 port = startServer(&server);
    if (port == 0) {
        std::fprintf(stderr, "cannot start the loopback server: %s\n", std::strerror(errno));
        return 1;
    }
    QCoreApplication app(argc, argv);
    auto stopServer = [server] {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
    };

    const QString base = QFileInfo(u"/dev/shm"_s).isWritable() ? u"/dev/shm"_s : QDir::tempPath();
    QTemporaryDir dir(base + u"/bench_download-XXXXXX"_s);
    const QString apiRoot = u"http://127.0.0.1:%1/api/"_s.arg(port);
    ServiceConfig config;
    config.apiRoot = apiRoot;
    APIService service(config);

    // A round is one pair, ours and curl's back to back; the figure is the median over the
    // rounds of each round's ratio, so that a busy moment slows both sides of the pair alike.
    std::vector<double> curlTimes;
    std::vector<double> ourTimes;
    std::vector<double> ratios;
    double peakMb = 0;
    for (int round = 0; round < kRounds; ++round) {
        const QString curlFile = dir.filePath(u"curl.bin"_s);
        const QString ourFile = dir.filePath(u"ours.bin"_s);
        double c = -1;
        double o = -1;
        double roundPeak = 0;
        // Each pair runs back to back, in turns first and second, so both see the same load.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (round % 2 == 0)) {
                c = curlSeconds(apiRoot + u"download.php"_s, curlFile);
                QFile::remove(curlFile);
            } else {
                o = oursSeconds(service, ourFile, &roundPeak);
                QFile::remove(ourFile);
            }
        }
        if (c < 0 || o < 0) {
            std::fprintf(stderr, "round %d failed (curl %.3f s, ours %.3f s)\n", round, c, o);
            stopServer();
            return 1;
        }
        std::printf("round %d: curl %.3f s, ours %.3f s, our peak %.1f MB\n", round, c, o,
                    roundPeak);
        curlTimes.push_back(c);
        ourTimes.push_back(o);
        ratios.push_back(o / c);
        peakMb = std::max(peakMb, roundPeak);
    }
    stopServer();

    std::sort(ratios.begin(), ratios.end());
    std::sort(curlTimes.begin(), curlTimes.end());
    std::sort(ourTimes.begin(), ourTimes.end());
    const double curlMedian = curlTimes[curlTimes.size() / 2];
    const double ourMedian = ourTimes[ourTimes.size() / 2];
    std::printf("files in %s; medians: curl %.0f MB/s (time_total), ours %.0f MB/s\n",
                qPrintable(base), double(kBodyLength) / 1e6 / curlMedian,
                double(kBodyLength) / 1e6 / ourMedian);
    std::printf("BENCH download_1g_ratio_vs_curl %.3f\n", ratios[ratios.size() / 2]);
    std::printf("BENCH download_1g_peak_rss_mb %.1f\n", peakMb);
    return 0;
}

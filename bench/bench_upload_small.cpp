// SPDX-License-Identifier: Apache-2.0
// Two hundred 64 KiB uploads to quorvel-devserver over HTTPS, one after another: ours through
// one service (its connection kept between uploads) against one curl process posting the same
// forms with --next (which keeps its connection too). curl is timed by the sum of its own
// time_total figures; the result is the median of the rounds' ratios.
//
// Each side makes one upload more before the two hundred it is timed on, so that what is
// compared is the uploads themselves, not the one-time set-up of either side (loading the
// trusted certificates, the first connection).
#include "BenchSupport.h"
#include "service/APIService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "DevServer.h"
#include "DriveClient.h"

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kUploads = 200;
constexpr qsizetype kFileSize = 64 * 1024;
// A round takes well under a second, so a moment's load from elsewhere on the machine can
// swing one; the median of many stays put.
constexpr int kRounds = 11;

// Our uploads, one after another, from the first call to the last decoded reply; -1 if one
// failed.
double ours(APIService &service, const QString &path, const QString &token) {
    QElapsedTimer timer;
    for (int i = -1; i < kUploads; ++i) {
        if (i == 0)
            timer.start();
        QEventLoop loop;
        bool ok = false;
        service.upload(
            path, token, QString(), &loop, [](double, qint64, qint64) {},
            [&](ServiceReply<QString> reply) {
                ok = reply && reply->isSuccess();
                if (!reply)
                    std::printf("# upload failed: %s\n", qPrintable(reply.error().description));
                else if (!reply->isSuccess())
                    std::printf("# upload refused: %s\n",
                                qPrintable(reply->errMsg.value_or(QString())));
                loop.quit();
            });
        loop.exec();
        if (!ok)
            return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

// curl's own time for all the uploads, summed; -1 if it failed.
double curl(const QString &curlPath, const QString &path, const QString &url, const QString &caFile,
            const QString &token) {
    QStringList arguments;
    for (int i = -1; i < kUploads; ++i) {
        if (i >= 0)
            arguments << u"--next"_s;
        arguments << u"-s"_s << u"--cacert"_s << caFile << u"-o"_s << u"/dev/null"_s << u"-w"_s
                  << u"%{time_total}\\n"_s << u"-F"_s << u"token="_s + token << u"-F"_s << u"dir="_s
                  << u"-F"_s << u"file=@"_s + path << url;
    }
    QProcess process;
    process.start(curlPath, arguments);
    if (!process.waitForFinished(300000) || process.exitCode() != 0) {
        std::printf("# curl failed: %s\n", process.readAllStandardError().constData());
        return -1;
    }
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    if (lines.size() != kUploads + 1) {
        std::printf("# curl reported %lld transfers\n", qint64(lines.size()));
        return -1;
    }
    double total = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) // the first one is the warm-up
        total += lines.at(i).toDouble();
    return total;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString curlPath = bench::findCurl();
    if (curlPath.isEmpty())
        return 1;
    DevServer server;
    if (!server.addUser(u"bench"_s, u"bench password"_s) || !server.start()) {
        std::printf("# the devserver did not start: %s\n", qPrintable(server.lastError()));
        return 1;
    }
    const QString token = DriveClient(server.apiRoot(), server.certificatePath())
                              .login(u"bench"_s, u"bench password"_s);
    if (token.isEmpty()) {
        std::printf("# cannot sign in to the devserver\n");
        return 1;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(u"small.bin"_s);
    {
        QFile file(path);
        QByteArray bytes(kFileSize, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 131) >> 3);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::printf("# cannot create the test file\n");
            return 1;
        }
    }

    ServiceConfig config;
    config.apiRoot = server.apiRoot().toString();
    config.extraCaCertificates = QSslCertificate::fromPath(server.certificatePath());
    const QString url = config.apiRoot + u"upload.php"_s;

    QList<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        // A fresh service each round, so that both sides open their connection in the round.
        APIService service(config);
        // Each side goes first in every other round, so that neither always meets a server
        // just warmed or just loaded by the other.
        double mine = 0;
        double theirs = 0;
        if (round % 2 == 0) {
            mine = ours(service, path, token);
            theirs = curl(curlPath, path, url, server.certificatePath(), token);
        } else {
            theirs = curl(curlPath, path, url, server.certificatePath(), token);
            mine = ours(service, path, token);
        }
        if (mine <= 0 || theirs <= 0) {
            std::printf("# round %d failed (ours %.3f s, curl %.3f s)\n", round, mine, theirs);
            return 1;
        }
        std::printf("# round %d: ours %.3f s, curl %.3f s\n", round, mine, theirs);
        ratios.append(mine / theirs);
    }
    std::printf("BENCH upload_small_200_ratio_vs_curl %.3f ratio\n", bench::median(ratios));
    return 0;
}

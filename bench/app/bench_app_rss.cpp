// SPDX-License-Identifier: Apache-2.0
// Resident memory of the real application, signed in, with the root of the demo drive shown:
// the quorvel binary is started against a quorvel-devserver process on loopback with a stored
// session token, and its /proc figures are read from outside once the root listing and the
// folder tree have been served and the window has settled. Prints
// "BENCH app_signed_in_rss_mb <median>" and the peak (VmHWM), with how much of it the GL driver's
// own libraries hold (under Xvfb that is Mesa's llvmpipe with LLVM, which the application does
// not choose). The same figures for a one-rectangle QML window of the main window's size, read
// the same way in the same run, show what any Qt Quick window costs here.
#include "UnderDisplay.h"

#include "DevServer.h"
#include "DriveClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr char kName[] = "bench_app_rss";
constexpr double kGoalMb = 120;
// Long enough for the first frames after the listing, the folder tree's rows and the fonts.
constexpr int kSettleMs = 3000;
// The signed-in window's size when it first opens.
constexpr QSize kMainWindowSize(1200, 780);

struct Sample {
    double rssMb = -1;
    double hwmMb = -1;
    double glDriverMb = -1;
};

double statusMb(qint64 pid, const QByteArray &field) {
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Resident memory of the GL driver's libraries: what a one-rectangle window pays as well.
double glDriverMb(qint64 pid) {
    QFile smaps(u"/proc/%1/smaps"_s.arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression header(u"^[0-9a-f]+-[0-9a-f]+ "_s);
    static const QRegularExpression driver(u"libLLVM|/dri/|libgallium|libGLX_mesa|libglapi"_s);
    bool inDriver = false;
    double kb = 0;
    for (const QByteArray &raw : smaps.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (header.match(line).hasMatch())
            inDriver = driver.match(line).hasMatch();
        else if (inDriver && line.startsWith(u"Rss:"_s))
            kb += line.mid(4).trimmed().split(u' ').first().toDouble();
    }
    return kb / 1024.0;
}

// The figures of a running process, read once it has settled.
Sample readSample(qint64 pid) {
    return {statusMb(pid, "VmRSS:"), statusMb(pid, "VmHWM:"), glDriverMb(pid)};
}

int requestsFor(const QByteArray &log, const QByteArray &endpoint) {
    return int(log.count("POST /api/" + endpoint + " 200"));
}

} // namespace

int main(int argc, char *argv[]) {
    quorvel::bench::ensureDisplay(argc, argv);
    if (!quorvel::bench::childrenDrawOnX(kName))
        return 1;
    QCoreApplication application(argc, argv);

    DevServer server;
    const QString password = u"bench-Demo-Pass-1"_s;
    const QString passwordFile = server.basePath() + u"/demo-password"_s;
    {
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(password.toUtf8() + '\n') <= 0)
            return quorvel::bench::cannotMeasure(kName, "the demo password could not be written");
    }
    if (!server.start({u"--seed-demo"_s, u"--demo-password-file"_s, passwordFile}))
        return quorvel::bench::cannotMeasure(kName, qPrintable(server.lastError()));
    DriveClient client(server.apiRoot(), server.certificatePath());
    const QString token = client.login(u"demo"_s, password);
    if (token.isEmpty())
        return quorvel::bench::cannotMeasure(kName, "the demo user could not sign in");

    // A throwaway settings folder holding the session token: the main window comes first.
    QTemporaryDir config;
    if (!QDir(config.path()).mkpath(u"quorvel"_s))
        return quorvel::bench::cannotMeasure(kName, "the settings folder could not be made");
    {
        QFile file(config.filePath(u"quorvel/session-token"_s));
        if (!file.open(QIODevice::WriteOnly) || file.write(token.toUtf8()) <= 0)
            return quorvel::bench::cannotMeasure(kName, "the token file could not be written");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QUORVEL_TOKEN_STORE"_s, u"file"_s);
    environment.insert(u"XDG_CONFIG_HOME"_s, config.path());

    environment.insert(u"QUORVEL_API_ROOT"_s, server.apiRoot().toString());
    environment.insert(u"QUORVEL_SHARE_LINK_ROOT"_s,
                       server.apiRoot().resolved(QUrl(u"/s/"_s)).toString());
    environment.insert(u"QUORVEL_CA_CERTIFICATES"_s, server.certificatePath());
    environment.insert(u"QUORVEL_SCRAMBLE_OFFSET"_s, u"3"_s);

    // One start of the application, read once the root is shown; rssMb < 0 when it was not.
    QString failure;
    auto measure = [&](const QProcessEnvironment &env) {
        Sample sample;
        const QByteArray before = server.log();
        // A socket of its own each start: a terminated run leaves its socket behind.
        static int starts = 0;
        QProcessEnvironment own = env;
        own.insert(u"QUORVEL_INSTANCE_SOCKET"_s, config.filePath(u"instance-%1"_s.arg(++starts)));
        QProcess app;
        app.setProcessEnvironment(own);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QString::fromUtf8(QUORVEL_APP_BINARY), {});
        if (!app.waitForStarted(10000)) {
            failure = u"the application did not start"_s;
            return sample;
        }
        // The main window lists the root first and loads the folder tree after it.
        const QDeadlineTimer deadline(20000);
        bool listed = false;
        while (!listed && !deadline.hasExpired() && app.state() == QProcess::Running) {
            // The service's request log arrives through the event loop.
            QThread::msleep(50);
            QCoreApplication::processEvents();
            const QByteArray log = server.log();
            listed = requestsFor(log, "viewAll.php") > requestsFor(before, "viewAll.php") &&
                     requestsFor(log, "dirList.php") > requestsFor(before, "dirList.php");
        }
        if (!listed) {
            failure = app.state() == QProcess::Running
                          ? u"the signed-in window did not list the root"_s
                          : u"the application ended before the root was listed"_s;
        } else {
            app.waitForFinished(kSettleMs);
            if (app.state() != QProcess::Running) {
                failure = u"the application ended while the root was shown"_s;
            } else {
                sample = readSample(app.processId());
                if (sample.rssMb < 0 || sample.hwmMb < 0)
                    failure = u"/proc does not give the application's memory figures"_s;
            }
        }
        app.terminate();
        if (!app.waitForFinished(5000)) {
            app.kill();
            app.waitForFinished(2000);
        }
        if (!failure.isEmpty())
            sample.rssMb = -1;
        return sample;
    };

    // The one-rectangle window, read after the same settling time as the application.
    auto measureHello = [&] {
        Sample sample;
        QProcess hello;
        hello.setProcessEnvironment(environment);
        hello.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        hello.start(QString::fromUtf8(QUORVEL_HELLO_BINARY),
                    {u"--stay"_s, QString::number(kMainWindowSize.width()),
                     QString::number(kMainWindowSize.height())});
        bool drawn = false;
        while (!drawn && hello.waitForReadyRead(10000))
            drawn = hello.readAllStandardOutput().contains("first frame");
        if (!drawn) {
            failure = u"the one-rectangle window drew no frame"_s;
        } else {
            hello.waitForFinished(kSettleMs);
            sample = readSample(hello.processId());
            if (sample.rssMb < 0 || sample.hwmMb < 0)
                failure = u"/proc does not give the one-rectangle window's memory figures"_s;
        }
        hello.kill();
        hello.waitForFinished(2000);
        if (!failure.isEmpty())
            sample.rssMb = -1;
        return sample;
    };

    // Resident sizes hardly vary between starts; the median of a few still hides a slow one.
    // The two take turns, so that both see the same machine.
    constexpr int kRounds = 3;
    std::vector<Sample> samples;
    std::vector<Sample> helloSamples;
    for (int round = 0; round < kRounds; ++round) {
        const Sample sample = measure(environment);
        if (sample.rssMb < 0)
            return quorvel::bench::cannotMeasure(kName, qPrintable(failure));
        samples.push_back(sample);
        const Sample helloSample = measureHello();
        if (helloSample.rssMb < 0)
            return quorvel::bench::cannotMeasure(kName, qPrintable(failure));
        helloSamples.push_back(helloSample);
    }
    auto medianIn = [](const std::vector<Sample> &from, double Sample::*field) {
        std::vector<double> values;
        for (const Sample &s : from)
            values.push_back(s.*field);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    auto medianOf = [&](double Sample::*field) { return medianIn(samples, field); };
    std::printf("BENCH app_signed_in_rss_mb %.1f MB\n", medianOf(&Sample::rssMb));
    std::printf("BENCH app_signed_in_hwm_mb %.1f MB\n", medianOf(&Sample::hwmMb));
    std::printf(
        "of which the GL driver's libraries %.1f MB; median of %d starts, goal rss <= %.0f\n",
        medianOf(&Sample::glDriverMb), kRounds, kGoalMb);
    std::printf("BENCH hello_qml_rss_mb %.1f MB\n", medianIn(helloSamples, &Sample::rssMb));
    std::printf("one-rectangle window of %dx%d: of which the GL driver's libraries %.1f MB\n",
                kMainWindowSize.width(), kMainWindowSize.height(),
                medianIn(helloSamples, &Sample::glDriverMb));
    return 0;
}

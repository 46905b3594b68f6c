// SPDX-License-Identifier: Apache-2.0
// The application's start to the first drawn frame of the login screen: the quorvel binary is
// launched again and again, each time told to quit after its first frame, and timed from
// outside, in rounds paired with a one-rectangle QML window started the same way. Prints
// "BENCH startup_first_frame_ms <median>" and the median of the paired ratios.

#include "UnderDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[]) {
    quorvel::bench::ensureDisplay(argc, argv);
    if (!quorvel::bench::childrenDrawOnX("bench_startup"))
        return 1;
    QCoreApplication application(argc, argv);
    QTemporaryDir config;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QUORVEL_EXIT_AFTER_FIRST_FRAME"_s, u"1"_s);
    // A throwaway settings folder and no stored token: the login screen comes first.
    environment.insert(u"QUORVEL_TOKEN_STORE"_s, u"file"_s);
    environment.insert(u"XDG_CONFIG_HOME"_s, config.path());
    // A Quorvel the developer has open must not take these launches over.
    environment.insert(u"QUORVEL_INSTANCE_SOCKET"_s, config.path() + u"/instance"_s);
    environment.insert(u"QUORVEL_API_ROOT"_s, u"http://127.0.0.1:9/api/"_s);

    // Milliseconds from starting `binary` to its report of a first frame, or a negative number.
    auto firstFrameMs = [&](const char *binary) {
        QProcess app;
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        app.start(QString::fromUtf8(binary), {});
        bool drawn = false;
        while (!drawn && app.waitForReadyRead(10000))
            drawn = app.readAllStandardOutput().contains("first frame");
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        app.waitForFinished(10000);
        return drawn ? ms : -1.0;
    };

    // Each round starts both, in turns first, so that both see the same load; the first round
    // fills the disk cache and is not counted.
    constexpr int kRounds = 9;
    std::vector<double> ours;
    std::vector<double> hello;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds + 1; ++round) {
        double o = -1;
        double h = -1;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (round % 2 == 0))
                o = firstFrameMs(QUORVEL_APP_BINARY);
            else
                h = firstFrameMs(QUORVEL_HELLO_BINARY);
        }
        if (o < 0)
            return quorvel::bench::cannotMeasure("bench_startup",
                                                 "the application reported no first frame");
        if (h < 0)
            return quorvel::bench::cannotMeasure(
                "bench_startup", "the one-rectangle window reported no first frame");
        if (round > 0) {
            ours.push_back(o);
            hello.push_back(h);
            ratios.push_back(o / h);
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("ours: min %.0f max %.0f, one rectangle: median %.0f ms, over %d rounds\n",
                *std::min_element(ours.begin(), ours.end()),
                *std::max_element(ours.begin(), ours.end()), median(hello), kRounds);
    std::printf("BENCH startup_first_frame_ms %.0f\n", median(ours));
    std::printf("BENCH startup_vs_hello_qml %.2f x\n", median(ratios));
    std::printf("goal: startup_vs_hello_qml <= 1.5\n");
    return 0;
}

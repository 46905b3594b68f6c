// The application's start to the first drawn frame of the login screen: the quorvel binary is
// launched again and again, each time told to quit after its first frame, and timed from
// outside. Prints "BENCH startup_first_frame_ms <median>".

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

    constexpr int kRuns = 9;
    std::vector<double> times;
    for (int run = 0; run < kRuns + 1; ++run) {
        QProcess app;
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        app.start(QString::fromUtf8(QUORVEL_APP_BINARY), {});
        bool drawn = false;
        while (!drawn && app.waitForReadyRead(10000))
            drawn = app.readAllStandardOutput().contains("first frame");
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        app.waitForFinished(10000);
        if (!drawn) {
            std::fprintf(stderr, "bench_startup: no first frame\n");
            return 1;
        }
        // The first run fills the disk cache; it is not counted.
        if (run > 0)
            times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("BENCH startup_first_frame_ms %.0f\n", times[times.size() / 2]);
    std::printf("min %.0f max %.0f over %d runs, target < 400\n", times.front(), times.back(),
                kRuns);
    return 0;
}

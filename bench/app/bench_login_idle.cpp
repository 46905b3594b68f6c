// SPDX-License-Identifier: Apache-2.0
// The idle login screen's processor use: the animated background runs, nothing else happens.
// Prints "BENCH login_idle_cpu_percent <percent of one core>" over a minute, drawn with GL on X.

#include "AppHarness.h"
#include "MeasuredWindow.h"
#include "UnderDisplay.h"

#include <QGuiApplication>
#include <QTest>

#include <cstdio>
#include <ctime>

using namespace quorvel::testing;

namespace {

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double wallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char *argv[]) {
    quorvel::bench::ensureDisplay(argc, argv);
    qputenv("QUORVEL_TOKEN_STORE", "file");
    QGuiApplication application(argc, argv);
    AppHarness app;
    QQuickWindow *window = app.openWindow();
    if (!window)
        return quorvel::bench::cannotMeasure("bench_login_idle", "the login window did not open");
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
    // Let start-up work (textures, shaders, fonts) settle before measuring.
    QTest::qWait(2000);
    if (!quorvel::bench::drawsWithGlOnX("bench_login_idle", window))
        return 1;
    // The background moves only in the active window, which is what a user in front of it sees.
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window, 5000))
        return quorvel::bench::cannotMeasure("bench_login_idle",
                                             "the window did not become active");

    constexpr double kSeconds = 60;
    frames = 0;
    const double cpu0 = processSeconds();
    const double wall0 = wallSeconds();
    QTest::qWait(int(kSeconds * 1000));
    const double cpu = processSeconds() - cpu0;
    const double wall = wallSeconds() - wall0;

    if (!window->isActive())
        return quorvel::bench::cannotMeasure("bench_login_idle", "the window lost the focus");
    // A background that stood still would make the figure meaningless.
    if (frames < kSeconds)
        return quorvel::bench::cannotMeasure("bench_login_idle", "the background did not move");

    std::printf("BENCH login_idle_cpu_percent %.1f\n", 100.0 * cpu / wall);
    std::printf("BENCH login_idle_frames_per_second %.1f\n", frames / wall);
    std::printf("platform %s over %.0f s, window active, goal <= 5\n",
                qPrintable(QGuiApplication::platformName()), kSeconds);
    return 0;
}

// SPDX-License-Identifier: Apache-2.0
// The signed-in window's processor use while nobody touches it: a folder of 100,000 entries on
// show, drawn with GL on X (under Xvfb when there is no display), for a minute.
// Prints "BENCH main_idle_cpu_percent <percent of one core>".

#include "AppHarness.h"
#include "MeasuredWindow.h"
#include "UnderDisplay.h"

#include "browser/ContentView.h"

#include <QGuiApplication>
#include <QTest>

#include <cstdio>
#include <ctime>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

constexpr int kEntries = 100000;
constexpr const char *kName = "bench_main_idle";

double clockSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QByteArray listing() {
    QByteArray json = "{\"status\":true,\"data\":{\"files\":[";
    for (int i = 0; i < kEntries; ++i) {
        if (i)
            json += ',';
        json += "{\"filename\":\"Entry " + QByteArray::number(i) +
                (i % 40 == 0 ? "\"" : " of the archive.pdf\"") +
                ",\"filesize\":" + QByteArray::number(1000 + i * 37) +
                ",\"modified\":" + QByteArray::number(1700000000 + i * 60) +
                ",\"shared\":false,\"isfolder\":" + (i % 40 == 0 ? "true" : "false") + "}";
    }
    json += "],\"storage\":{\"used\":3400000000,\"remaining\":6600000000}}}";
    return json;
}

} // namespace

int main(int argc, char *argv[]) {
    quorvel::bench::ensureDisplay(argc, argv);
    qputenv("QUORVEL_TOKEN_STORE", "file");
    QGuiApplication application(argc, argv);
    // A stored token: the window opens signed in, on the root folder.
    AppHarness app(u"T"_s);
    app.server.setRoute("/api/viewAll.php", Reply::envelope(listing(), AppHarness::kOffset));
    app.server.setRoute(
        "/api/dirList.php",
        Reply::envelope("{\"status\":true,\"data\":{\"structure\":{\"name\":\"rootDir\","
                        "\"subdirs\":[]}}}",
                        AppHarness::kOffset));
    QQuickWindow *window = app.openWindow();
    if (!window)
        return quorvel::bench::cannotMeasure(kName, "the window did not open");
    ContentView *controller = nullptr;
    const bool listed = QTest::qWaitFor(
        [&] {
            QQuickItem *view = findItem(window, u"mainView"_s);
            controller = view ? view->property("controller").value<ContentView *>() : nullptr;
            return controller && controller->fileCount() == kEntries;
        },
        60000);
    if (!listed)
        return quorvel::bench::cannotMeasure(kName, "the window did not show the 100,000 entries");
    if (!quorvel::bench::drawsWithGlOnX(kName, window))
        return 1;
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window, 5000))
        return quorvel::bench::cannotMeasure(kName, "the window did not become active");
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
    // Let the first frames, the icons and the letting go of the reply settle first.
    QTest::qWait(3000);

    constexpr double kSeconds = 60;
    frames = 0;
    const double cpu0 = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double wall0 = clockSeconds(CLOCK_MONOTONIC);
    // The idle window itself: frames and CPU time are counted over it.
    QTest::qWait(int(kSeconds * 1000));
    const double cpu = clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    const double wall = clockSeconds(CLOCK_MONOTONIC) - wall0;
    if (!window->isActive())
        return quorvel::bench::cannotMeasure(kName, "the window lost the focus");

    std::printf("BENCH main_idle_cpu_percent %.2f\n", 100.0 * cpu / wall);
    std::printf("BENCH main_idle_frames_per_second %.2f\n", frames / wall);
    std::printf("platform %s over %.0f s, %d entries listed, goal <= 1\n",
                qPrintable(QGuiApplication::platformName()), kSeconds, controller->fileCount());
    return 0;
}

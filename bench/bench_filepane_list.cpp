// SPDX-License-Identifier: Apache-2.0
// From a 100,000-entry listing reaching the controller to the first frame that shows it: the
// filtered model's index and reset, the list's delegates for the rows in view, and the drawing.
// Then the same for 1,000,000 entries, and keystrokes in the search of that listing, each timed
// to the frame that shows its rows.
// Drawn with GL on X, under Xvfb when there is no display; alternates between two folders so that
// every listing replaces the last.
#include "BenchSupport.h"
#include "FramePacing.h"
#include "PaneFixture.h"
#include "app/MeasuredWindow.h"
#include "app/UnderDisplay.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

constexpr int kEntries = 100000;
constexpr int kLargeEntries = 1000000;
constexpr int kRuns = 9;
constexpr int kLargeRuns = 3;

QList<Entry> folder(const QString &stem, int count = kEntries) {
    const QStringList kinds = {u"jpg"_s, u"pdf"_s, u"txt"_s, u"mov"_s, u"zip"_s, u"docx"_s};
    QList<Entry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        Entry e;
        e.isfolder = i % 50 == 0;
        e.filename = u"%1 %2 report %3%4"_s.arg(stem)
                         .arg(qint64(i) * 7919 % count)
                         .arg(i % 13)
                         .arg(e.isfolder ? QString() : u"."_s + kinds[i % kinds.size()]);
        e.shared = i % 17 == 0;
        e.filesize = 1000 + i * 37;
        e.modified = 1700000000 + i * 60;
        entries.append(e);
    }
    return entries;
}

} // namespace

int main(int argc, char **argv) {
    quorvel::bench::ensureDisplay(argc, argv);
    qputenv("QSG_RENDER_LOOP", "basic");
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
    // As the application does: a keystroke's frame is drawn as soon as it is asked for.
    quorvel::app::drawRequestedFramesAtOnce(QProcessEnvironment::systemEnvironment());
    QGuiApplication app(argc, argv);

    PaneFixture f(folder(u"A"_s));
    const QByteArray listingA = listingJson(folder(u"A"_s));
    const QByteArray listingB = listingJson(folder(u"B"_s));
    constexpr const char *kName = "bench_filepane_list";
    if (!f.show({1100, 750}))
        return quorvel::bench::cannotMeasure(kName, "the pane's window did not show");
    if (!quorvel::bench::drawsWithGlOnX(kName, &f.view))
        return 1;

    QElapsedTimer clock;
    bool measuring = false;
    double lastMs = 0;
    // The controller clears the flag and applies the listing in one go, before any frame.
    QObject::connect(f.controller.get(), &ContentView::isNavigatingChanged, [&] {
        if (!f.controller->isNavigating()) {
            clock.start();
            measuring = true;
        }
    });
    QObject::connect(&f.view, &QQuickWindow::frameSwapped, [&] {
        if (measuring) {
            lastMs = double(clock.nsecsElapsed()) / 1e6;
            measuring = false;
        }
    });

    std::vector<double> runs;
    for (int run = 0; run < kRuns; ++run) {
        const bool b = run % 2 == 0;
        f.server.setRoute("/api/viewAll.php", Reply::envelope(b ? listingB : listingA, kOffset));
        lastMs = 0;
        f.controller->setCurrentDir(b ? u"B"_s : u"A"_s);
        if (!quorvel::bench::waitUntil([&] { return lastMs > 0; }, 30000))
            return quorvel::bench::cannotMeasure(kName, "no frame showed the listing in 30 s");
        if (f.controller->fileCount() != kEntries)
            return quorvel::bench::cannotMeasure(kName, "the pane does not list every entry");
        runs.push_back(lastMs);
        // A quiet gap, so one round's late frames are not timed in the next.
        QTest::qWait(200);
    }
    std::sort(runs.begin(), runs.end());

    // A million entries: the first frame of each of two listings in turn.
    std::vector<double> largeRuns;
    {
        const QByteArray largeC = listingJson(folder(u"C"_s, kLargeEntries));
        const QByteArray largeD = listingJson(folder(u"D"_s, kLargeEntries));
        for (int run = 0; run < kLargeRuns; ++run) {
            const bool c = run % 2 == 0;
            f.server.setRoute("/api/viewAll.php", Reply::envelope(c ? largeC : largeD, kOffset));
            lastMs = 0;
            f.controller->setCurrentDir(c ? u"C"_s : u"D"_s);
            if (!quorvel::bench::waitUntil([&] { return lastMs > 0; }, 120000))
                return quorvel::bench::cannotMeasure(kName, "no frame showed a million entries");
            if (f.controller->fileCount() != kLargeEntries)
                return quorvel::bench::cannotMeasure(kName,
                                                     "the pane does not list a million entries");
            largeRuns.push_back(lastMs);
            // A quiet gap, so one round's late frames are not timed in the next.
            QTest::qWait(500);
        }
    }
    std::sort(largeRuns.begin(), largeRuns.end());

    // Keystrokes into the search of the million: each timed from the change of the search text
    // to the frame after it, which is asked for even when the rows stay as they were.
    // The part before the frame, the model's rows and the view's answer to their signals, is
    // noted apart so that the figure says where a slow keystroke spent its time.
    std::vector<double> keys;
    std::vector<double> keyUpdates;
    struct Keystroke {
        QString text;
        double updateMs = 0;
        double totalMs = 0;
    };
    std::vector<Keystroke> strokes;
    for (const QString &typed : {u"report 12"_s, u"C 4"_s, u"99 report 3"_s}) {
        for (qsizetype length = 1; length <= typed.size(); ++length) {
            lastMs = 0;
            clock.start();
            measuring = true;
            f.controller->setSearchText(typed.left(length));
            keyUpdates.push_back(double(clock.nsecsElapsed()) / 1e6);
            f.view.update();
            if (!quorvel::bench::waitUntil([&] { return lastMs > 0; }, 30000))
                return quorvel::bench::cannotMeasure(kName, "no frame followed a keystroke");
            keys.push_back(lastMs);
            strokes.push_back({typed.left(length), keyUpdates.back(), lastMs});
        }
        f.controller->setSearchText({});
        // A quiet gap, so the cleared search's frames are not timed in the next round.
        QTest::qWait(200);
    }
    std::sort(keys.begin(), keys.end());
    const double keyP95 = keys[(keys.size() * 95 + 99) / 100 - 1];

    std::printf("list_100k runs (ms): min %.1f max %.1f\n", runs.front(), runs.back());
    std::printf("list_1m runs (ms): min %.1f max %.1f\n", largeRuns.front(), largeRuns.back());
    std::sort(keyUpdates.begin(), keyUpdates.end());
    std::printf("filter_1m keystrokes %zu (ms): median %.1f max %.1f; of which rows and view "
                "update: median %.1f max %.1f\n",
                keys.size(), keys[keys.size() / 2], keys.back(), keyUpdates[keyUpdates.size() / 2],
                keyUpdates.back());
    // The slowest keystrokes by the text they left, so a figure over the goal says which.
    std::sort(strokes.begin(), strokes.end(),
              [](const Keystroke &a, const Keystroke &b) { return a.totalMs > b.totalMs; });
    for (size_t i = 0; i < std::min<size_t>(3, strokes.size()); ++i)
        std::printf(
            "filter_1m slow keystroke \"%s\": %.1f ms, of which rows and view update %.1f\n",
            qPrintable(strokes[i].text), strokes[i].totalMs, strokes[i].updateMs);
    std::printf("BENCH list_100k_first_frame_ms %.1f\n", runs[runs.size() / 2]);
    std::printf("BENCH list_1m_first_frame_ms %.1f\n", largeRuns[largeRuns.size() / 2]);
    std::printf("BENCH filter_1m_key_p95_ms %.1f\n", keyP95);
    std::printf("goals: list_1m_first_frame_ms <= 300, filter_1m_key_p95_ms <= 16\n");
    return 0;
}

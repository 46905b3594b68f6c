// SPDX-License-Identifier: Apache-2.0
// Frame times while the grid of a 10,000-entry folder, and then of a 1,000,000-entry one, scrolls
// steadily: each frame moves the
// view 30 points. A frame's time is the work it costs: the move itself (where the view builds
// the delegates coming into view) plus the frame from its update request to the finished swap
// (polish, synchronisation, drawing). The wait for the next update request is not counted.
// Drawn with GL on X (under Xvfb when there is no display) without a swap interval, so no vsync
// wait counts either.
#include "PaneFixture.h"
#include "app/MeasuredWindow.h"
#include "app/UnderDisplay.h"

#include <QElapsedTimer>
#include <QEvent>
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

constexpr int kEntries = 10000;
constexpr int kLargeEntries = 1000000;
constexpr int kFrames = 900;
constexpr const char *kName = "bench_filepane_grid";
constexpr double kStep = 30;

QList<Entry> folder(int count) {
    // No picture names: previews would measure the network, not the grid.
    const QStringList kinds = {u"pdf"_s, u"txt"_s, u"mov"_s, u"zip"_s, u"mp3"_s, u"docx"_s};
    QList<Entry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        Entry e;
        e.isfolder = i % 40 == 0;
        e.filename =
            u"Entry %1 of the quarterly archive%2"_s.arg(i, count > 100000 ? 7 : 5, 10, QChar(u'0'))
                .arg(e.isfolder ? QString() : u"."_s + kinds[i % kinds.size()]);
        e.shared = i % 9 == 0;
        entries.append(e);
    }
    return entries;
}

// Starts the clock when the window begins a frame.
class FrameStart : public QObject {
public:
    explicit FrameStart(QElapsedTimer *clock)
        : m_clock(clock) {}
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::UpdateRequest)
            m_clock->start();
        return false;
    }

private:
    QElapsedTimer *m_clock;
};

// The p95 of the frames while the grid of `count` entries scrolls, or a negative number once
// the reason it cannot be measured is printed.
double fail(const char *why) {
    quorvel::bench::cannotMeasure(kName, why);
    return -1;
}

double scrollP95(int count) {
    PaneFixture f(folder(count));
    f.controller->setViewMode(ViewMode::grid);
    if (!f.show({1100, 750}))
        return fail("the pane's window did not show");
    if (!quorvel::bench::drawsWithGlOnX(kName, &f.view))
        return -1;
    QQuickItem *grid = nullptr;
    if (!QTest::qWaitFor([&] { return (grid = f.item(u"fileGrid"_s)) != nullptr; }, 60000))
        return fail("the grid did not appear");
    if (!QTest::qWaitFor([&] { return f.controller->fileCount() == count; }, 60000))
        return fail("the grid does not list every entry");
    QTest::qWait(300);

    std::vector<double> frames;
    QElapsedTimer clock;
    double moveMs = 0;
    auto step = [&] {
        QElapsedTimer move;
        move.start();
        grid->setProperty("contentY", grid->property("contentY").toDouble() + kStep);
        moveMs = double(move.nsecsElapsed()) / 1e6;
    };
    FrameStart frameStart(&clock);
    f.view.installEventFilter(&frameStart);
    QObject::connect(&f.view, &QQuickWindow::frameSwapped, &f.view, [&] {
        if (!clock.isValid())
            return;
        frames.push_back(moveMs + double(clock.nsecsElapsed()) / 1e6);
        clock.invalidate();
        if (int(frames.size()) < kFrames)
            QMetaObject::invokeMethod(&f.view, step, Qt::QueuedConnection);
    });
    step();
    if (!QTest::qWaitFor([&] { return int(frames.size()) >= kFrames; }, 120000))
        return fail("the grid drew too few frames in 120 s");

    std::sort(frames.begin(), frames.end());
    const double p95 = frames[size_t(frames.size() * 0.95)];
    std::printf("grid_scroll %d entries, frames %zu: median %.2f ms, max %.2f ms, scrolled to "
                "%.0f\n",
                count, frames.size(), frames[frames.size() / 2], frames.back(),
                grid->property("contentY").toDouble());
    return p95;
}

} // namespace

int main(int argc, char **argv) {
    quorvel::bench::ensureDisplay(argc, argv);
    qputenv("QSG_RENDER_LOOP", "basic");
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
    QGuiApplication app(argc, argv);

    const double p95 = scrollP95(kEntries);
    if (p95 < 0)
        return 1;
    const double largeP95 = scrollP95(kLargeEntries);
    if (largeP95 < 0)
        return 1;
    std::printf("BENCH grid_scroll_frame_ms_p95 %.2f\n", p95);
    std::printf("BENCH grid_scroll_1m_frame_ms_p95 %.2f\n", largeP95);
    std::printf("goal: grid_scroll_1m_frame_ms_p95 <= 16\n");
    return 0;
}

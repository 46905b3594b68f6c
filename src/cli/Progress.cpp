// SPDX-License-Identifier: Apache-2.0
#include "cli/Progress.h"

#include "cli/Terminal.h"
#include "cli/TerminalText.h"
#include "model/DisplayText.h"

#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quorvel::cli {

namespace {

// Formats a one-line transfer report and repaints it in place on standard error. progressLine()
// works from its arguments alone; ProgressBar keeps the counts and clocks and feeds them to it
// through draw(). update() records each count but paints at most once per interval, whereas done()
// paints regardless so the final figures show. The process-wide permission flag is read in the
// constructor, so changing it has no effect on a bar that already exists.
constexpr qint64 kRedrawIntervalMs = 100;

bool g_progressAllowed = true;

QString durationText(qint64 seconds) {
    // Hours appear from 3600 seconds on: 3725 gives 1:02:05, while 65 gives 1:05.
    if (seconds >= 3600)
        return u"%1:%2:%3"_s.arg(seconds / 3600)
            .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

int terminalWidth() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
        return size.ws_col;
    return 80;
}

} // namespace

QString progressLine(const QString &label, qint64 bytes, qint64 total, qint64 elapsedMs,
                     int width) {
    const QLocale locale = QLocale::c();
    // Counting at least one millisecond keeps the rate from dividing by zero at the very start.
    const double seconds = double(std::max<qint64>(elapsedMs, 1)) / 1000.0;
    const double rate = double(bytes) / seconds;
    QString figures = byteCountText(bytes, locale);
    if (total > 0)
        figures += u" / "_s + byteCountText(total, locale);
    figures += u"  "_s + byteCountText(qint64(rate), locale) + u"/s"_s;
    // With 250 of 1000 bytes after one second the rate is 250, so 750 / 250 gives "0:03 left"; a
    // finished transfer shows the time it took instead.
    if (total > 0 && bytes < total && rate > 0)
        figures += u"  "_s + durationText(qint64(double(total - bytes) / rate + 0.5)) + u" left"_s;
    else if (total > 0 && bytes >= total)
        figures += u"  "_s + durationText(qint64(seconds + 0.5));

    QString tail = u"  "_s + figures;
    double fraction = 0.0;
    if (total > 0) {
        fraction = std::clamp(double(bytes) / double(total), 0.0, 1.0);
        tail.prepend(u' ' + QString::number(int(fraction * 100.0)).rightJustified(3) + u'%');
    }
    // The name gets at least a third of the line; the bar what is left, if that is enough.
    const qsizetype nameWidth = std::min(label.size(), qsizetype(std::max(8, width / 3)));
    // The 3 covers the bar's own " [" and "]". At width 80, a 10-character name and a 30-character
    // tail leave 37 cells.
    const qsizetype barRoom = width - nameWidth - tail.size() - 3;
    QString bar;
    if (total > 0 && barRoom >= 10) {
        const qsizetype filled = qsizetype(fraction * double(barRoom));
        bar = u" ["_s + QString(filled, u'#') + QString(barRoom - filled, u'.') + u']';
    }
    const qsizetype nameRoom = std::max<qsizetype>(1, width - bar.size() - tail.size());
    QString name = label;
    if (name.size() > nameRoom)
        name = name.left(nameRoom - 1) + u'…';
    // On a very narrow line the tail alone can exceed the width, so the end of the figures is cut
    // rather than wrapped.
    return (name + bar + tail).left(width);
}

void setProgressAllowed(bool allowed) {
    g_progressAllowed = allowed;
}

ProgressBar::ProgressBar(QString label, qint64 total)
    : m_label(terminalSafe(label))
    , m_total(total)
    , m_enabled(g_progressAllowed && stderrIsTerminal()) {
    m_started.start();
}

ProgressBar::~ProgressBar() {
    if (m_drawn) {
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
    }
}

void ProgressBar::update(qint64 bytes) {
    m_bytes = bytes;
    if (!m_enabled)
        return;
    // The timer is invalid until the first draw, so the first update paints at once.
    if (m_sinceDraw.isValid() && m_sinceDraw.elapsed() < kRedrawIntervalMs)
        return;
    m_sinceDraw.start();
    draw();
}

void ProgressBar::done() {
    if (!m_enabled)
        return;
    draw();
    std::fputs("\n", stderr);
    std::fflush(stderr);
    // Clearing this keeps the destructor from wiping the finished line.
    m_drawn = false;
    m_enabled = false;
}

void ProgressBar::endLine() {
    if (m_drawn)
        std::fputs("\n", stderr);
    m_drawn = false;
    m_enabled = false;
}

void ProgressBar::draw() {
    // draw() passes one column less than the terminal has, so the cursor stays on the row that
    // "\r" returns to; the closing escape erases what a longer previous line left behind.
    const QByteArray line =
        "\r" +
        progressLine(m_label, m_bytes, m_total, m_started.elapsed(), terminalWidth() - 1).toUtf8() +
        "\x1b[K";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    m_drawn = true;
}

} // namespace quorvel::cli

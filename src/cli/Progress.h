// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace quorvel::cli {

// The progress line: label, bar and percentage when the total is known, bytes done (of the
// total), the rate and the time left. `elapsedMs` is the time since the transfer started.
QString progressLine(const QString &label, qint64 bytes, qint64 total, qint64 elapsedMs,
                     int width = 80);

// Whether progress may be drawn at all (--quiet turns it off for the run).
void setProgressAllowed(bool allowed);

// Draws the progress line on standard error, redrawn in place, when standard error is a
// terminal; does nothing otherwise, so logs and pipes stay clean.
class ProgressBar {
public:
    // The label is escaped for the terminal here.
    ProgressBar(QString label, qint64 total);
    // A line still drawn (a signal ended the run) is wiped, so the prompt comes back clean.
    ~ProgressBar();
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;

    void setTotal(qint64 total) { m_total = total; }
    void update(qint64 bytes);
    // Draws the last state and ends the line.
    void done();
    // Ends the line as it is, for a message that follows a transfer that failed.
    void endLine();

private:
    void draw();

    QString m_label;
    qint64 m_total;
    qint64 m_bytes = 0;
    bool m_enabled;
    bool m_drawn = false;
    QElapsedTimer m_started;
    QElapsedTimer m_sinceDraw;
};

} // namespace quorvel::cli

// SPDX-License-Identifier: Apache-2.0
// Small measuring helpers the benchmarks share: this process's memory figures, the median of
// rounds and a listening socket on loopback for the in-process servers.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace quorvel::bench {

// A field of /proc/self/status ("VmHWM:", "VmRSS:"), in kB; -1 when it cannot be read.
qint64 statusKb(const char *field);

// This process's peak resident memory (VmHWM) in MB; -1 when it cannot be read.
double peakRssMb();

// Starts the peak resident memory afresh from the current size; false when the kernel refuses.
bool resetPeakRss();

// The median of the values; the mean of the middle two for an even count.
double median(QList<double> values);

// The path of curl, the yardstick of the transfer figures; empty, and why printed, without it.
QString findCurl();

// Runs the event loop until `done` holds or `timeoutMs` has passed; false on the timeout. Unlike
// QTest::qWaitFor, which sleeps 10 ms between passes, it wakes for the next event as an
// application's own loop does, so a wait for a frame does not add a sleep to the time.
bool waitUntil(const std::function<bool()> &done, int timeoutMs);

// A TCP socket listening on 127.0.0.1 on a free port, stored in *port; -1 when it cannot listen.
int listenOnLoopback(int backlog, quint16 *port);

} // namespace quorvel::bench

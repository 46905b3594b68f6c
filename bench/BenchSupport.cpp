// SPDX-License-Identifier: Apache-2.0
#include "BenchSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace quorvel::bench {

// Supplies the benchmarks with memory figures from the kernel's per-process files, a median, a
// wait that runs the event loop, a curl lookup and a loopback listener. The helpers keep no state
// of their own between calls. To get the peak of one stretch of work, call resetPeakRss() before
// it and peakRssMb() after it. Failures come back as values (-1, false or an empty string), so
// check them before calculating.
bool waitUntil(const std::function<bool()> &done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // Wakes the loop now and then, so that the deadline is noticed when nothing else happens.
    QTimer wake;
    wake.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // processEvents() called in a loop like this does not deliver deferred deletes, so without
        // this line objects released with deleteLater() would stay alive through the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

qint64 statusKb(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // With "VmRSS:" as the field, a line "VmRSS:   2048 kB" is cut to "2048 kB" and gives
        // 2048.
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

double peakRssMb() {
    const qint64 kb = statusKb("VmHWM:");
    return kb < 0 ? -1 : double(kb) / 1024.0;
}

bool resetPeakRss() {
    // Writing 5 to clear_refs resets VmHWM to the current resident size.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    // Needs at least one value. Sorted values 1, 2, 4, 9 give (2 + 4) / 2 = 3.
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

QString findCurl() {
    const QString path = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (path.isEmpty())
        std::printf("# curl is not installed (scripts/install-deps)\n");
    return path;
}

int listenOnLoopback(int backlog, quint16 *port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        return -1;
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The zeroed port lets the kernel choose a free one at bind(), which getsockname() then
    // reports.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(listener, backlog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(listener);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return listener;
}

} // namespace quorvel::bench

// SPDX-License-Identifier: Apache-2.0
#pragma once

// Small helpers shared by the download suites.
#include "service/APIService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>

#include "ResultWait.h"
#include "TestServer.h"

namespace quorvel::testing {

// Points a service at a loopback test server, makes bodies whose bytes depend on their position,
// and records what one download reports. An Outcome lends progress() and completion() to the
// download, and wait() then returns once completion() has filled result or the timeout passes.
// Both handlers write into the Outcome that made them, so it must stay alive and in place while
// they can still be called.
inline ServiceConfig configFor(const QString &apiRoot) {
    ServiceConfig config;
    config.apiRoot = apiRoot;
    config.extraCaCertificates = {TestServer::caCertificate()};
    return config;
}

inline QByteArray pattern(qsizetype size, int seed = 0) {
    QByteArray bytes(size, Qt::Uninitialized);
    // Without i / 977 the bytes would repeat every 256 positions. With seed 0, byte 0 is 0 but
    // byte 16384 is 16, so a lost or repeated 16 KB chunk shows up.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed * 7 + i / 977) & 0xFF);
    return bytes;
}

inline QByteArray contents(const QString &path) {
    // A file that can't be opened yields a marker text, which keeps it distinct from an empty
    // file.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every name in a folder, hidden ones and leftovers of temporary files included.
inline QStringList entries(const QString &dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

struct Report {
    double fraction;
    qint64 bytes;
    qint64 atMs;
};

// Everything one download reported, in order.
struct Outcome {
    QElapsedTimer clock;
    QList<Report> reports;
    std::optional<Expected<QByteArray, ServiceError>> result;
    // The reply's HTTP status as the result gave it.
    int httpStatus = -1;
    bool reportedAfterResult = false;
    qint64 resultAtMs = -1;
    ResultWait waiting;

    Outcome() { clock.start(); }

    DownloadProgressHandler progress() {
        return [this](double fraction, qint64 bytes) {
            // Stays true once one report has found a result already stored.
            reportedAfterResult = reportedAfterResult || result.has_value();
            reports.append({fraction, bytes, clock.elapsed()});
        };
    }
    DownloadHandler completion() {
        return [this](Expected<DownloadResult, ServiceError> r) {
            resultAtMs = clock.elapsed();
            // The status is read first because the success branch then moves the value out of r.
            if (r) {
                httpStatus = r->httpStatus;
                result = std::move(r).value().body;
            } else {
                httpStatus = r.error().httpStatus;
                result = r.error();
            }
            waiting.arrived();
        };
    }
    bool wait(int timeoutMs = 15000) {
        return waiting.wait([this] { return result.has_value(); }, timeoutMs);
    }
    QByteArray why() const {
        return result && !*result ? result->error().description.toUtf8() : QByteArray();
    }
};

} // namespace quorvel::testing

// SPDX-License-Identifier: Apache-2.0
// Helpers shared by the upload suites: a service pointed at a loopback server, and a recorder
// for what one upload reports.
#pragma once

#include "service/APIService.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

#include "JsonText.h"
#include "ResultWait.h"
#include "TestServer.h"

namespace quorvel::testing {

inline constexpr int kOffset = 3;

inline ServiceConfig configFor(const TestServer &server) {
    ServiceConfig config;
    config.apiRoot = server.apiRoot();
    config.scrambleOffset = kOffset;
    config.extraCaCertificates = {TestServer::caCertificate()};
    return config;
}

inline Reply okEnvelope() {
    return Reply::envelope(J("{'status':true,'data':'uploaded'}"), kOffset);
}

// What one upload reported, in order.
struct Outcome {
    QList<double> progress;
    std::optional<ServiceReply<QString>> reply;
    std::function<void(double)> onProgress;
    ResultWait waiting;

    UploadProgressHandler progressHandler() {
        return [this](double fraction, qint64, qint64) {
            progress.append(fraction);
            if (onProgress)
                onProgress(fraction);
        };
    }
    ReplyHandler<QString> handler() {
        return [this](ServiceReply<QString> r) {
            reply = std::move(r);
            waiting.arrived();
        };
    }
    bool wait(int timeoutMs = 15000) {
        return waiting.wait([this] { return reply.has_value(); }, timeoutMs);
    }
};

// The error's description, for messages that are built whether or not the check fails.
inline QString why(const ServiceReply<QString> &reply) {
    return reply ? QString() : reply.error().description;
}

inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
}

// Bytes that look like the form's own framing, so a body cut or spliced at the wrong place
// cannot pass for the right one.
inline QByteArray trickyContent(qsizetype size) {
    QByteArray pattern("\r\n--Boundary-\r\n\" binary ");
    pattern.append('\0').append("\xff\xfe\x01");
    QByteArray content;
    content.reserve(size);
    for (int i = 0; content.size() < size; ++i)
        content += pattern + QByteArray::number(i);
    content.truncate(size);
    return content;
}

} // namespace quorvel::testing

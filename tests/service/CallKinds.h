// SPDX-License-Identifier: Apache-2.0
// Every kind of call the client makes, run the same way, for suites that check one network
// behaviour across all of them (proxies, redirects).
#pragma once

#include "service/APIService.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include "JsonText.h"
#include "Reply.h"
#include "ResultWait.h"
#include "TestServer.h"

namespace quorvel::testing {

// Runs any one of the client's calls by its CallKind and reduces the result to a finished flag and
// an optional error, so a table-driven test can treat them alike. A suite adds its rows with
// addCallKindRows, uses endpointOf and goodReplyFor to set up the server, then calls runCall,
// which blocks until the completion arrives or the time is up. A new kind needs an entry in the
// list as well as a case in the switches, since a kind absent from the list gets no row.
enum class CallKind { Listing, Download, Thumbnail, SharedDownload, SharedLookup, Upload };

inline const QList<std::pair<const char *, CallKind>> &allCallKinds() {
    static const QList<std::pair<const char *, CallKind>> kinds{
        {"listing", CallKind::Listing},
        {"download", CallKind::Download},
        {"thumbnail", CallKind::Thumbnail},
        {"shared download", CallKind::SharedDownload},
        {"shared-file lookup", CallKind::SharedLookup},
        {"upload", CallKind::Upload},
    };
    return kinds;
}

// The endpoint a call kind asks for.
inline QByteArray endpointOf(CallKind kind) {
    // There is no default, so compilers can warn about a kind left out. Download and Thumbnail
    // share one endpoint and cannot be told apart by path.
    switch (kind) {
    case CallKind::Listing:
        return "viewAll.php";
    case CallKind::Download:
    case CallKind::Thumbnail:
        return "download.php";
    case CallKind::SharedDownload:
    case CallKind::SharedLookup:
        return "shareFile.php";
    case CallKind::Upload:
        return "upload.php";
    }
    return {};
}

// Envelope replies are built with this offset, so the service under test needs the same value as
// its scrambleOffset.
inline constexpr int kCallOffset = 3;

// A reply each kind takes as a success.
inline Reply goodReplyFor(CallKind kind) {
    switch (kind) {
    case CallKind::Listing:
        return Reply::envelope(J("{'status':true,'data':{'files':[]}}"), kCallOffset);
    case CallKind::Upload:
        return Reply::envelope(J("{'status':true,'data':'uploaded'}"), kCallOffset);
    case CallKind::SharedLookup:
        return Reply::raw("file bytes", "text/plain")
            .withHeader("Content-Disposition", "attachment; filename=\"notes.txt\"");
    default:
        return Reply::raw("file bytes", "application/octet-stream");
    }
}

struct CallOutcome {
    // Look at this before error: a call that timed out has no error either.
    bool done = false;
    std::optional<ServiceError> error; // none: the call succeeded
};

// Runs one call of `kind` and waits for its end.
inline CallOutcome runCall(APIService &service, CallKind kind, QObject *context,
                           int timeoutMs = 15000) {
    // Lives until the wait is over; the directory and any downloaded file are gone once runCall
    // returns.
    QTemporaryDir files;
    struct Pending : CallOutcome {
        ResultWait waiting;
    };
    // Shared with the callbacks, because a completion may come after a timeout has already ended
    // this function.
    auto outcome = std::make_shared<Pending>();
    const auto fail = [outcome](const ServiceError &error) {
        outcome->error = error;
        // Set before arrived(), since the wait's condition reads it.
        outcome->done = true;
        outcome->waiting.arrived();
    };
    const auto succeed = [outcome] {
        outcome->done = true;
        outcome->waiting.arrived();
    };
    const Params params{{QStringLiteral("token"), QStringLiteral("T")},
                        {QStringLiteral("dir"), QString()},
                        {QStringLiteral("filename"), QStringLiteral("f.bin")}};
    const auto onBody = [=](Expected<DownloadResult, ServiceError> body) {
        body ? succeed() : fail(body.error());
    };
    switch (kind) {
    case CallKind::Listing:
        service.request<ViewAllData>(
            QStringLiteral("viewAll.php"), params, context,
            [=](ServiceReply<ViewAllData> r) { r ? succeed() : fail(r.error()); });
        break;
    case CallKind::Download:
        service.downloadFile(
            params, files.filePath(QStringLiteral("f.bin")), context, [](double, qint64) {},
            onBody);
        break;
    // The empty target path is what sets this call apart from Download; the parameters are the
    // same.
    case CallKind::Thumbnail:
        service.downloadFile(
            params, QString(), context, [](double, qint64) {}, onBody);
        break;
    case CallKind::SharedDownload:
        service.downloadSharedFile(
            QStringLiteral("SHARE"), files.filePath(QStringLiteral("s.bin")), context,
            [](double, qint64) {}, onBody);
        break;
    case CallKind::SharedLookup:
        service.getSharedFileMetadata(QStringLiteral("SHARE"), context,
                                      [=](Expected<std::optional<QString>, ServiceError> r) {
                                          r ? succeed() : fail(r.error());
                                      });
        break;
    case CallKind::Upload: {
        const QString path = files.filePath(QStringLiteral("up.bin"));
        QFile file(path);
        // QVERIFY cannot be used in a function that returns a value, so a broken fixture ends the
        // program.
        if (!file.open(QIODevice::WriteOnly) || file.write("upload body") < 0)
            qFatal("cannot write the upload fixture");
        // Closing flushes the buffered bytes to disk before the upload reads the file.
        file.close();
        service.upload(
            path, QStringLiteral("T"), QString(), context, [](double, qint64, qint64) {},
            [=](ServiceReply<QString> r) { r ? succeed() : fail(r.error()); });
        break;
    }
    }
    // A call still running at the timeout comes back not done, which the caller checks.
    (void)outcome->waiting.wait([&] { return outcome->done; }, timeoutMs);
    // Copies just the CallOutcome part and leaves the wait object behind.
    return static_cast<const CallOutcome &>(*outcome);
}

} // namespace quorvel::testing

// Has to stand at global scope, hence the namespace closed above and reopened below, and before
// CallKind is used as a column type.
Q_DECLARE_METATYPE(quorvel::testing::CallKind)

namespace quorvel::testing {

// A "kind" column with a row for each kind of call.
inline void addCallKindRows() {
    QTest::addColumn<CallKind>("kind");
    for (const auto &[name, kind] : allCallKinds())
        QTest::addRow("%s", name) << kind;
}

} // namespace quorvel::testing

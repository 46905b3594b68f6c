// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/Expected.h"
#include "service/ServiceError.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace quorvel {

class CurlMulti;
struct CurlApi;

// One POST whose body streams from a device, run by libcurl on the event loop of the thread
// the object lives on. Transfers on one thread share curl's connection cache.
//
// start() and abort() are called on that thread and finished() is emitted there, once. After
// finished(), result() holds the reply body whatever its HTTP status, or why the exchange
// failed, and httpStatus() the status of the last reply (0 when none came).
class UploadTransfer : public QObject {
    Q_OBJECT

public:
    struct Request {
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers; // Content-Length and Host aside
        // A PEM file of the certificates trusted for https; host names are always verified.
        QString caCertificatesFile;
        std::chrono::milliseconds idleTimeout{60000};
        QNetworkProxy proxy{QNetworkProxy::NoProxy};
        QString proxyUser;
        QString proxyPassword;
        qint64 maxReplySize = qint64(256) * 1024 * 1024;
    };

    // `body` must have `bodySize` bytes to read; if it fails or ends early, the exchange fails
    // as a file read with the device's error string.
    UploadTransfer(Request request, std::unique_ptr<QIODevice> body, qint64 bodySize);

    // The system's certificate bundle as curl finds it by default (the set the system's tools
    // trust, the same certificates Qt reads from the system); empty when there is none.
    static QString systemCaBundle();
    ~UploadTransfer() override;

    void start();
    // Ends the exchange as cancelled at once, closing its connection, unless it has finished.
    void abort();
    // From any thread: the exchange is aborted on its own thread, and one not started yet by
    // then never connects.
    void requestAbort();

    bool isFinished() const { return m_finished; }
    const Expected<QByteArray, ServiceError> &result() const { return m_result; }
    int httpStatus() const { return m_status; }

signals:
    // How much of the body curl has taken, now and then as it goes.
    void bodyProgress(qint64 sent, qint64 total);
    void finished();

private:
    static size_t readBody(char *buffer, size_t size, size_t count, void *self);
    static int seekBody(void *self, curl_off_t offset, int origin);
    static size_t writeReply(char *data, size_t size, size_t count, void *self);
    static size_t readHeader(char *data, size_t size, size_t count, void *self);
    bool headerLine(QByteArrayView line);
    void transferDone(CURLcode code);
    ServiceError errorFor(CURLcode code) const;
    void finish(Expected<QByteArray, ServiceError> result);

    Request m_request;
    std::unique_ptr<QIODevice> m_body;
    qint64 m_bodySize = 0;
    qint64 m_bodyTaken = 0;
    const CurlApi *m_curl = nullptr; // once started
    CURL *m_easy = nullptr;
    curl_slist *m_headers = nullptr;
    QPointer<CurlMulti> m_driver;
    QByteArray m_reply;
    qint64 m_headerBytes = 0;
    qint64 m_contentLength = -1; // announced by that reply
    bool m_replyCameEarly = false;
    int m_replyStatus = 0; // of the reply whose headers are being read
    int m_status = 0;
    MarkedText m_refusal; // why a callback stopped the transfer
    QNetworkReply::NetworkError m_refusalCode = QNetworkReply::NoError;
    QByteArray m_errorText;
    bool m_finished = false;
    std::atomic<bool> m_abortRequested{false};
    Expected<QByteArray, ServiceError> m_result{QByteArray()};
};

} // namespace quorvel

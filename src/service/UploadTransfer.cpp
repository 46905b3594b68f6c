// SPDX-License-Identifier: Apache-2.0
#include "service/UploadTransfer.h"

#include "service/CurlLibrary.h"
#include "service/CurlMulti.h"
#include "service/MultipartBody.h"
#include "service/NetworkProxy.h"
#include "service/RedirectRule.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace quorvel {

namespace {

// Large pieces keep the trips through the event loop few for a large file; curl reads each one
// straight from the file into its own buffer.
constexpr long kUploadBufferSize = 1024 * 1024;
// Every header of one reply together; more is not a reply of this service.
constexpr qint64 kMaxHeaderBytes = 64 * 1024;

// Used by errorFor() only when no callback left a refusal, so the codes here are failures curl
// found by itself. The certificate and handshake codes fall together into one Qt error, and a code
// with no case of its own becomes UnknownNetworkError; the text beside it still carries curl's
// detail.
QNetworkReply::NetworkError networkErrorFor(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return QNetworkReply::ConnectionRefusedError;
    case CURLE_COULDNT_RESOLVE_HOST:
        return QNetworkReply::HostNotFoundError;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QNetworkReply::ProxyNotFoundError;
    case CURLE_OPERATION_TIMEDOUT:
        return QNetworkReply::TimeoutError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
        return QNetworkReply::SslHandshakeFailedError;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return QNetworkReply::RemoteHostClosedError;
    case CURLE_TOO_MANY_REDIRECTS:
        return QNetworkReply::TooManyRedirectsError;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QNetworkReply::ProtocolUnknownError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

UploadTransfer::UploadTransfer(Request request, std::unique_ptr<QIODevice> body, qint64 bodySize)
    : m_request(std::move(request))
    , m_body(std::move(body))
    , m_bodySize(bodySize) {}

// Asks the loaded library itself for its default path and returns it only if that file exists now.
// A library that cannot be loaded, one with no default and a missing file all give an empty
// string.
QString UploadTransfer::systemCaBundle() {
    const Expected<CurlApi, QString> &curl = curlLibrary();
    if (!curl)
        return {};
    const curl_version_info_data *info = curl->version_info(CURLVERSION_NOW);
    const QString path = info && info->cainfo ? QFile::decodeName(info->cainfo) : QString();
    return !path.isEmpty() && QFile::exists(path) ? path : QString();
}

// The order matters to curl: a handle must leave its multi handle before it is cleaned up, and the
// header list must outlive the handle that points to it. The driver is held by a QPointer, so one
// already destroyed is skipped.
UploadTransfer::~UploadTransfer() {
    if (m_easy) {
        if (m_driver)
            m_driver->remove(m_easy);
        m_curl->easy_cleanup(m_easy);
    }
    if (m_headers)
        m_curl->slist_free_all(m_headers);
}

// Sets up one curl handle and hands it to the thread's driver; the work then happens in the
// callbacks, and transferDone() ends it. Options go through a variadic call, so each number must
// have the exact type curl expects, hence 1L and the curl_off_t cast.
void UploadTransfer::start() {
    // Catches a requestAbort() whose queued abort() has not run yet. Calling abort() here finishes
    // the exchange before any handle exists, and the queued call later finds it finished and does
    // nothing.
    if (m_abortRequested)
        abort();
    if (m_finished || m_easy) // cancelled before it began, or started already
        return;
    const Expected<CurlApi, QString> &curl = curlLibrary();
    if (!curl) {
        finish(ServiceError::transport(
            QNetworkReply::UnknownNetworkError,
            markedText("ServiceError", "Uploads need the curl library, which cannot be loaded: %1")
                .arg(curl.error())));
        return;
    }
    m_curl = &*curl;
    // The driver belongs to the calling thread, which is why start() has to run on the thread the
    // object lives on.
    m_driver = CurlMulti::forCurrentThread();
    m_easy = m_curl->easy_init();
    CURL *easy = m_easy;
    // curl writes its message into this buffer during the transfer, so it must keep its size and
    // address until then. The zero fill lets errorFor() see an empty text when curl wrote none.
    m_errorText.fill('\0', CURL_ERROR_SIZE);

    // curl copies string options, so this local array and the temporaries further down may die
    // once their call returns. The error buffer and the header list are not copied and therefore
    // live in members.
    const QByteArray url = m_request.url.toEncoded();
    m_curl->easy_setopt(easy, CURLOPT_URL, url.constData());
    m_curl->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    m_curl->easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // curl follows redirects itself, but headerLine() sees each Location first and stops the
    // transfer if it leads to another origin.
    m_curl->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    m_curl->easy_setopt(easy, CURLOPT_MAXREDIRS, long(kMaxRedirects));
    m_curl->easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorText.data());
    // Keeps curl from using signals for its timeouts, which would affect the whole process and not
    // just this thread.
    m_curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);

    m_curl->easy_setopt(easy, CURLOPT_POST, 1L);
    // With the size known up front curl can announce a Content-Length. No POSTFIELDS is set, so
    // the bytes come from readBody().
    m_curl->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_bodySize));
    m_curl->easy_setopt(easy, CURLOPT_READFUNCTION, &UploadTransfer::readBody);
    m_curl->easy_setopt(easy, CURLOPT_READDATA, this);
    m_curl->easy_setopt(easy, CURLOPT_SEEKFUNCTION, &UploadTransfer::seekBody);
    m_curl->easy_setopt(easy, CURLOPT_SEEKDATA, this);
    m_curl->easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
    m_curl->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &UploadTransfer::writeReply);
    m_curl->easy_setopt(easy, CURLOPT_WRITEDATA, this);
    m_curl->easy_setopt(easy, CURLOPT_HEADERFUNCTION, &UploadTransfer::readHeader);
    m_curl->easy_setopt(easy, CURLOPT_HEADERDATA, this);

    // No "Expect: 100-continue": the service reads the body it is sent, and the wait for a
    // go-ahead would cost a round trip on every upload.
    m_headers = m_curl->slist_append(m_headers, "Expect:");
    // slist_append copies the text and returns the head of the list, so the temporary may go but
    // the result must be stored each time.
    for (const auto &[name, value] : m_request.headers)
        m_headers = m_curl->slist_append(m_headers, QByteArray(name + ": " + value).constData());
    m_curl->easy_setopt(easy, CURLOPT_HTTPHEADER, m_headers);

    // The idle rule: the exchange fails once nothing has moved for the idle time.
    const long idleSeconds = std::max<long>(
        1, long(std::chrono::duration_cast<std::chrono::seconds>(m_request.idleTimeout).count()));
    // Connecting has its own limit in milliseconds, while the stall rule below counts whole
    // seconds and at least one: 60000 ms gives 60, and 500 ms would round to 0 and is raised to 1.
    m_curl->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_request.idleTimeout.count()));
    m_curl->easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    m_curl->easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, idleSeconds);

    // Exactly the client's own certificate set, names verified.
    m_curl->easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    m_curl->easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // A file rather than a blob: curl then keeps the parsed set for the handshakes to come,
    // where a blob would be parsed again on every new connection.
    const QByteArray caFile = QFile::encodeName(m_request.caCertificatesFile);
    m_curl->easy_setopt(easy, CURLOPT_CAINFO, caFile.isEmpty() ? nullptr : caFile.constData());
    // Clears curl's default certificate directory, which could otherwise add to the trusted set.
    m_curl->easy_setopt(easy, CURLOPT_CAPATH, nullptr);

    // The proxy the rest of the client takes; curl's own reading of the environment is off.
    const QByteArray proxy = curlProxyUrl(m_request.proxy);
    // An empty string tells curl to use no proxy at all; a null pointer would let it look at the
    // environment again.
    m_curl->easy_setopt(easy, CURLOPT_PROXY, proxy.constData());
    if (!proxy.isEmpty() && !m_request.proxyUser.isEmpty()) {
        m_curl->easy_setopt(easy, CURLOPT_PROXYUSERNAME, m_request.proxyUser.toUtf8().constData());
        m_curl->easy_setopt(easy, CURLOPT_PROXYPASSWORD,
                            m_request.proxyPassword.toUtf8().constData());
        m_curl->easy_setopt(easy, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    }

    m_driver->add(easy, [this](CURLcode code) { transferDone(code); });
}

// The handle leaves the driver before finish() releases the body, because readBody() would
// otherwise read from a device that is gone. The handle itself stays until the destructor, which
// also keeps start() from running again.
void UploadTransfer::abort() {
    if (m_finished)
        return;
    if (m_easy && m_driver)
        m_driver->remove(m_easy);
    finish(ServiceError::transport(QNetworkReply::OperationCanceledError, u"Operation canceled"_s));
}

// The flag is set before the call is queued, so a start() that runs ahead of the queued abort()
// still sees the request.
void UploadTransfer::requestAbort() {
    m_abortRequested = true;
    QMetaObject::invokeMethod(this, &UploadTransfer::abort, Qt::QueuedConnection);
}

// Never hands curl more than the announced size, even if the device holds more. With a body of
// 2500000 bytes and requests of 1048576, full reads leave 402848 for the third call, and the
// fourth returns 0, which ends the body.
size_t UploadTransfer::readBody(char *buffer, size_t size, size_t count, void *self) {
    auto *transfer = static_cast<UploadTransfer *>(self);
    const qint64 wanted =
        std::min<qint64>(qint64(size * count), transfer->m_bodySize - transfer->m_bodyTaken);
    if (transfer->m_replyCameEarly)
        return CURL_READFUNC_ABORT; // the service has answered: the rest is not pushed at it
    if (wanted <= 0)
        return 0;
    const qint64 got = transfer->m_body->read(buffer, wanted);
    // Bytes are still owed here, so an empty read is as much a failure as an error. The reason
    // goes into m_refusal while m_refusalCode stays NoError, which is how errorFor() recognises a
    // file error.
    if (got <= 0) {
        const auto *multipart = dynamic_cast<const MultipartBody *>(transfer->m_body.get());
        const QString why = transfer->m_body->errorString();
        // The multipart body's own failure is preferred to the device's text. "Unknown error" is
        // what QIODevice reports when no error was set, so it is treated as an early end.
        if (multipart && !multipart->failure().source.isEmpty())
            transfer->m_refusal = multipart->failure();
        else if (why.isEmpty() || why == u"Unknown error"_s)
            transfer->m_refusal =
                markedText("ServiceError", "The file ended before all of it was sent.");
        else
            transfer->m_refusal = why;
        return CURL_READFUNC_ABORT;
    }
    transfer->m_bodyTaken += got;
    emit transfer->bodyProgress(transfer->m_bodyTaken, transfer->m_bodySize);
    return size_t(got);
}

int UploadTransfer::seekBody(void *self, curl_off_t offset, int origin) {
    // Only a redirect that sends the body again rewinds it, to its start.
    auto *transfer = static_cast<UploadTransfer *>(self);
    if (origin != SEEK_SET || offset != 0 || !transfer->m_body->seek(0))
        return CURL_SEEKFUNC_CANTSEEK;
    // The count must go back with the device, or readBody() would take the body as already sent
    // and resend too little.
    transfer->m_bodyTaken = 0;
    return CURL_SEEKFUNC_OK;
}

size_t UploadTransfer::writeReply(char *data, size_t size, size_t count, void *self) {
    auto *transfer = static_cast<UploadTransfer *>(self);
    const size_t bytes = size * count;
    // Checked before appending, so the buffer never grows past the limit. Returning the error code
    // makes curl end the transfer, and errorFor() then reports the refusal set here.
    if (transfer->m_reply.size() + qint64(bytes) > transfer->m_request.maxReplySize) {
        transfer->m_refusalCode = QNetworkReply::ProtocolFailure;
        transfer->m_refusal =
            markedText("ServiceError", "The service's reply is larger than the %1 MB allowed.")
                .arg(QString::number(transfer->m_request.maxReplySize / (qint64(1024) * 1024)));
        return CURL_WRITEFUNC_ERROR;
    }
    transfer->m_reply.append(data, qsizetype(bytes));
    const int status = transfer->m_replyStatus;
    // Redirect replies are left out because curl may go on to another hop. For example, a 413 with
    // a Content-Length of 20 is complete after 20 bytes; if part of the body is still unsent, the
    // next readBody() stops the upload and transferDone() returns those 20 bytes as the result.
    const bool final = status >= 200 && (status < 300 || status >= 400);
    if (final && transfer->m_contentLength >= 0 &&
        transfer->m_reply.size() >= transfer->m_contentLength &&
        transfer->m_bodyTaken < transfer->m_bodySize)
        transfer->m_replyCameEarly = true;
    return bytes;
}

size_t UploadTransfer::readHeader(char *data, size_t size, size_t count, void *self) {
    auto *transfer = static_cast<UploadTransfer *>(self);
    const size_t bytes = size * count;
    // A count other than the one received makes curl stop. A header line holds at least its line
    // ending, so 0 always differs.
    return transfer->headerLine(QByteArrayView(data, qsizetype(bytes))) ? bytes : 0;
}

bool UploadTransfer::headerLine(QByteArrayView line) {
    // State from the reply before must not leak into this one: its body, length and header total
    // are dropped, so the result holds only the last reply's body.
    if (line.startsWith("HTTP/")) {
        // A new reply: an interim one, or the next hop of a redirect.
        m_headerBytes = 0;
        const QList<QByteArray> parts = line.toByteArray().split(' ');
        m_replyStatus = parts.size() > 1 ? parts.at(1).toInt() : 0;
        m_reply.clear();
        m_contentLength = -1;
    }
    if (line.size() > 15 &&
        QByteArrayView(line.first(15)).compare("content-length:", Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const qint64 length = line.sliced(15).trimmed().toLongLong(&ok);
        // An unreadable length counts as unknown, and -1 keeps writeReply() from judging the reply
        // complete early.
        m_contentLength = ok ? length : -1;
    }
    m_headerBytes += line.size();
    if (m_headerBytes > kMaxHeaderBytes) {
        m_refusalCode = QNetworkReply::ProtocolFailure;
        m_refusal = markedText("ServiceError", "The service's reply headers are larger than %1 KB.")
                        .arg(QString::number(kMaxHeaderBytes / 1024));
        return false;
    }
    const bool redirect = m_replyStatus >= 300 && m_replyStatus < 400 && m_replyStatus != 304;
    if (redirect && line.size() > 9 &&
        QByteArrayView(line.first(9)).compare("location:", Qt::CaseInsensitive) == 0) {
        // Location may be relative, so it is resolved against the address curl is using now, which
        // after an earlier hop is no longer the request's own.
        char *current = nullptr;
        m_curl->easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &current);
        const QUrl from = QUrl::fromEncoded(QByteArray(current ? current : ""));
        const QUrl to = from.resolved(
            QUrl::fromEncoded(line.sliced(9).trimmed().toByteArray(), QUrl::TolerantMode));
        if (!isSameOrigin(from, to)) {
            m_refusalCode = QNetworkReply::InsecureRedirectError;
            m_refusal =
                markedText("ServiceError", "The service redirected the upload to another address.");
            return false;
        }
    }
    return true;
}

// The refusal comes first because curl's code would only say that a callback stopped it. Needs
// m_status already set and the handle still alive.
ServiceError UploadTransfer::errorFor(CURLcode code) const {
    if (!m_refusal.source.isEmpty() && m_refusalCode == QNetworkReply::NoError)
        return ServiceError::fileRead(m_refusal);
    if (!m_refusal.source.isEmpty())
        return ServiceError::transport(m_refusalCode, m_refusal);

    long proxyStatus = 0;
    m_curl->easy_getinfo(m_easy, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
    // For a tunnel the proxy's 407 is the answer to CONNECT; for plain http it arrives as the
    // reply's own status, and counts as the proxy's only if one is in use.
    if (proxyStatus == 407 || (m_status == 407 && m_request.proxy.type() != QNetworkProxy::NoProxy))
        return ServiceError::transport(
            QNetworkReply::ProxyAuthenticationRequiredError,
            m_request.proxyUser.isEmpty() ? markedText("ServiceError", "The proxy asks for a user "
                                                                       "name and password.")
                                          : markedText("ServiceError", "The proxy refused the user "
                                                                       "name and password."));
    if (proxyStatus >= 400)
        return ServiceError::transport(
            QNetworkReply::ProxyConnectionRefusedError,
            markedText("ServiceError", "The proxy refused the connection (%1).")
                .arg(QString::number(proxyStatus)));
    MarkedText why = QString::fromUtf8(m_errorText.constData());
    if (why.source.isEmpty())
        why = QString::fromUtf8(m_curl->easy_strerror(code));
    if (code == CURLE_OPERATION_TIMEDOUT) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(m_request.idleTimeout).count();
        why = markedText("ServiceError", "The upload stalled: nothing moved for %1 seconds.")
                  .arg(QString::number(std::max<qint64>(1, seconds)));
    }
    return ServiceError::transport(networkErrorFor(code), why);
}

void UploadTransfer::transferDone(CURLcode code) {
    long status = 0;
    m_curl->easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    m_status = int(status);
    // curl reports success for any HTTP status, so without this check the proxy's error page would
    // be returned as the service's reply.
    if (code == CURLE_OK && m_status == 407 && m_request.proxy.type() != QNetworkProxy::NoProxy) {
        finish(errorFor(code));
        return;
    }
    // A reply that comes before the whole body went out is still the service's answer.
    if (code == CURLE_ABORTED_BY_CALLBACK && m_replyCameEarly) {
        finish(std::exchange(m_reply, {}));
        return;
    }
    if (code != CURLE_OK) {
        finish(errorFor(code));
        return;
    }
    finish(std::exchange(m_reply, {}));
}

// The state is complete before the signal goes out, so a slot can read result() at once. Later
// calls change nothing, which keeps finished() to a single emission.
void UploadTransfer::finish(Expected<QByteArray, ServiceError> result) {
    if (m_finished)
        return;
    m_finished = true;
    m_result = std::move(result);
    m_body.reset(); // the file is not needed while the reply is read, nor after
    emit finished();
}

} // namespace quorvel

// SPDX-License-Identifier: Apache-2.0
#include "DriveClient.h"

#include "service/Scrambling.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;

// Speaks HTTP to the service one request at a time: the request methods hand a QNetworkReply to
// wait(), which runs a nested event loop and returns a plain HttpReply value. Form calls go
// through formBody() and postForm(), uploads through multipartBody(), and both end in post().
// call() then passes the body to decode() with the offset given at construction. A body that
// cannot be decoded yields an envelope whose status() is false, so login() and list() return an
// empty result for it just as for a refusal.
QByteArray HttpReply::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        // Header names are matched without regard to case, and the first match wins. An absent
        // header gives an empty array, the same as a header with an empty value.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

DriveClient::DriveClient(QUrl apiRoot, const QString &caCertificate, int offset)
    : m_apiRoot(std::move(apiRoot))
    , m_ssl(QSslConfiguration::defaultConfiguration())
    , m_offset(offset) {
    // The certificate file is read here, so it must exist before the client is constructed.
    m_ssl.addCaCertificates(caCertificate);
}

ReplyEnvelope DriveClient::decode(const QByteArray &body, int offset) {
    static const QRegularExpression outsideAlphabet(u"[^A-Za-z0-9+/=]"_s);
    QString text = quorvel::plusDecode(QString::fromUtf8(body), offset);
    text.remove(outsideAlphabet);
    // Only ASCII is left after the filter, so toLatin1() loses nothing. The abort option turns
    // misplaced padding into a failed result instead of skipping over it.
    const auto bytes =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    ReplyEnvelope envelope;
    if (!bytes)
        return envelope;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.decoded);
    // An object without a "status" key counts as unreadable, although its json is still kept for
    // the caller to look at.
    envelope.readable = document.isObject() && document.object().contains(u"status"_s);
    envelope.json = document.object();
    return envelope;
}

QByteArray DriveClient::formBody(const Fields &fields) {
    QByteArrayList pairs;
    // Space, &, + and = are escaped, so a value cannot be split or changed by the form parser: "a
    // b&c" becomes a%20b%26c. Names are sent unescaped and must be plain already.
    for (const auto &[name, value] : fields)
        pairs << name.toUtf8() + '=' + value.toUtf8().toPercentEncoding("!$'()*,;:@/?");
    return pairs.join('&');
}

QByteArray DriveClient::multipartBody(const QByteArray &boundary, const QString &token,
                                      const QString &dir, const QString &fileName,
                                      const QByteArray &bytes) {
    QByteArray body;
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"token\"\r\n\r\n";
    body += token.toUtf8() + "\r\n";
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"dir\"\r\n\r\n";
    body += dir.toUtf8() + "\r\n";
    body += "--" + boundary + "\r\n";
    body +=
        "Content-Disposition: form-data; name=\"file\"; filename=\"" + fileName.toUtf8() + "\"\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    // The line break after the bytes belongs to the delimiter that follows, so it does not become
    // part of the stored file.
    body += bytes + "\r\n";
    body += "--" + boundary + "--\r\n";
    return body;
}

QUrl DriveClient::endpoint(const QString &name) const {
    // Relative resolution replaces what follows the last slash: a root path of /api/ gives
    // /api/upload.php, while /api would give /upload.php.
    return m_apiRoot.resolved(QUrl(name));
}

QUrl DriveClient::origin() const {
    return m_apiRoot.resolved(QUrl(u"/"_s));
}

QNetworkRequest DriveClient::request(const QUrl &url) const {
    QNetworkRequest request(url);
    request.setSslConfiguration(m_ssl);
    // This limit counts time without progress and is shorter than the one in wait(), so a stalled
    // transfer ends as a finished reply with a network error.
    request.setTransferTimeout(15000);
    return request;
}

HttpReply DriveClient::wait(QNetworkReply *reply) {
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // A reply that is already finished will not emit the signal again, so entering the loop then
    // would sit out the whole timer.
    if (!reply->isFinished())
        loop.exec();
    HttpReply result;
    // Read before abort(), because aborting also finishes the reply and would hide the timeout.
    result.finished = reply->isFinished();
    if (!result.finished)
        reply->abort();
    // Without an HTTP response the attribute is invalid, and status becomes 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.errorText = reply->errorString();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return result;
}

HttpReply DriveClient::post(const QString &endpointName, const QByteArray &body,
                            const QByteArray &contentType) {
    QNetworkRequest req = request(endpoint(endpointName));
    req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return wait(m_network.post(req, body));
}

HttpReply DriveClient::postForm(const QString &endpointName, const Fields &fields) {
    return post(endpointName, formBody(fields), "application/x-www-form-urlencoded");
}

HttpReply DriveClient::get(const QUrl &url) {
    return wait(m_network.get(request(url)));
}

HttpReply DriveClient::head(const QUrl &url) {
    return wait(m_network.head(request(url)));
}

HttpReply DriveClient::upload(const QString &token, const QString &dir, const QString &fileName,
                              const QByteArray &bytes) {
    // A fresh UUID makes it practically impossible for the boundary to occur inside the file's
    // bytes.
    const QByteArray boundary =
        "Boundary-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
    return post(u"upload.php"_s, multipartBody(boundary, token, dir, fileName, bytes),
                "multipart/form-data; boundary=" + boundary);
}

HttpReply DriveClient::sharedFile(const QString &shareToken) {
    return get(QUrl(endpoint(u"shareFile.php"_s).toString() + u"?token="_s + shareToken));
}

HttpReply DriveClient::shareLink(const QString &shareToken) {
    return get(QUrl(origin().toString() + u"s/"_s + shareToken));
}

ReplyEnvelope DriveClient::call(const QString &endpointName, const Fields &fields) {
    return envelope(postForm(endpointName, fields));
}

QString DriveClient::login(const QString &user, const QString &password) {
    const ReplyEnvelope reply = call(
        u"checkValid.php"_s, {{u"username"_s, QString::fromLatin1(user.toUtf8().toBase64())},
                              {u"password"_s, QString::fromLatin1(password.toUtf8().toBase64())}});
    return reply.status() ? reply.token() : QString();
}

QMap<QString, QJsonObject> DriveClient::list(const QString &token, const QString &dir) {
    QMap<QString, QJsonObject> entries;
    const ReplyEnvelope reply = call(u"viewAll.php"_s, {{u"token"_s, token}, {u"dir"_s, dir}});
    if (!reply.status())
        return entries;
    // Entries are keyed by name, so if a name came twice the later one would replace the earlier.
    for (const QJsonValue &file : reply.data()[u"files"_s].toArray())
        entries.insert(file[u"filename"_s].toString(), file.toObject());
    return entries;
}

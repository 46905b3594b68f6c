// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

using Fields = QList<QPair<QString, QString>>;

struct HttpReply {
    bool finished = false;
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    QByteArray header(const QByteArray &name) const;
};

// A reply body read the way the client reads it: UTF-8, unscrambled, stripped to the base64
// alphabet, base64-decoded, parsed as a JSON object.
struct ReplyEnvelope {
    bool readable = false;
    QJsonObject json;

    bool status() const { return json.value(QStringLiteral("status")) == QJsonValue(true); }
    QJsonValue data() const { return json.value(QStringLiteral("data")); }
    QString errMsg() const { return json.value(QStringLiteral("errMsg")).toString(); }
    QString token() const { return json.value(QStringLiteral("token")).toString(); }
};

// A small HTTPS client for the suites, speaking to the service as the application does: form
// POSTs with the client's percent-encoding, the client's multipart upload layout, GETs for shared
// files. It trusts the service's own certificate and nothing else; TLS errors are never ignored.
class DriveClient {
public:
    DriveClient(QUrl apiRoot, const QString &caCertificate, int offset = 3);

    static ReplyEnvelope decode(const QByteArray &body, int offset);
    // The client's form encoding: everything but A-Z a-z 0-9 - . _ ~ ! $ ' ( ) * , ; : @ / ?
    // becomes %XX.
    static QByteArray formBody(const Fields &fields);
    // The client's multipart body; `boundary` as in "Content-Type: ...; boundary=".
    static QByteArray multipartBody(const QByteArray &boundary, const QString &token,
                                    const QString &dir, const QString &fileName,
                                    const QByteArray &bytes);

    QUrl endpoint(const QString &name) const;
    QUrl origin() const;

    HttpReply post(const QString &endpoint, const QByteArray &body, const QByteArray &contentType);
    HttpReply postForm(const QString &endpoint, const Fields &fields);
    HttpReply get(const QUrl &url);
    HttpReply head(const QUrl &url);
    HttpReply upload(const QString &token, const QString &dir, const QString &fileName,
                     const QByteArray &bytes);
    HttpReply sharedFile(const QString &shareToken);
    HttpReply shareLink(const QString &shareToken);

    ReplyEnvelope call(const QString &endpoint, const Fields &fields);
    ReplyEnvelope envelope(const HttpReply &reply) const { return decode(reply.body, m_offset); }
    QString login(const QString &user, const QString &password);

    // The entries of a folder as name -> FileInfo object; empty when the listing is refused.
    QMap<QString, QJsonObject> list(const QString &token, const QString &dir);

private:
    HttpReply wait(QNetworkReply *reply);
    QNetworkRequest request(const QUrl &url) const;

    QNetworkAccessManager m_network;
    QUrl m_apiRoot;
    QSslConfiguration m_ssl;
    int m_offset;
};

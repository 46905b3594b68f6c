// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace quorvel::testing {

// One request as the test server read it off the wire.
struct RecordedRequest {
    QByteArray method;
    // The target's path as sent, without the query and still percent-encoded, so a test can
    // check how the client encoded it.
    QByteArray path;
    QByteArray rawTarget;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Serial number of the TCP connection the request came in on, counting from 1 per server;
    // equal numbers mean the client reused a keep-alive connection.
    int connectionId = 0;

    // The first header of that name, compared case-insensitively; empty if there is none.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;

    // The body read as application/x-www-form-urlencoded; a repeated name keeps its last value.
    QMap<QString, QString> formFields() const;
};

// Decodes form-urlencoded text as servers do: '+' is a space, %XX a byte, the bytes UTF-8.
QMap<QString, QString> decodeFormUrlEncoded(QByteArrayView encoded);

} // namespace quorvel::testing

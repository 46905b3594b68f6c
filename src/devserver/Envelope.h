// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace quorvel::devserver {

// The one shape of every reply that is not file contents. Empty texts and an undefined `data`
// travel as JSON null, which the client reads as absent.
struct Envelope {
    bool status = false;
    QJsonValue data;
    QString errMsg;
    QString token;
};

Envelope success(QJsonValue data = {});
Envelope failure(QString errMsg);

// The JSON bytes of the envelope, before any encoding.
QByteArray envelopeJson(const Envelope &envelope);

// What goes on the wire: base64 of the JSON in lines of 76 characters, scrambled by `offset`.
QByteArray encodeEnvelope(const Envelope &envelope, int offset);

} // namespace quorvel::devserver

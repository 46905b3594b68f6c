// SPDX-License-Identifier: Apache-2.0
#include "devserver/Envelope.h"

#include "servicewire/ScrambledReply.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace quorvel::devserver {

namespace {

// Builds replies and encodes them: endpoints make an Envelope with success() or failure(),
// envelopeJson() writes it as compact JSON, and encodeEnvelope() scrambles that.
QJsonValue textOrNull(const QString &text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

} // namespace

Envelope success(QJsonValue data) {
    Envelope envelope;
    envelope.status = true;
    envelope.data = std::move(data);
    return envelope;
}

Envelope failure(QString errMsg) {
    // `status` stays at its default of false, which marks the reply as a failure.
    Envelope envelope;
    envelope.errMsg = std::move(errMsg);
    return envelope;
}

QByteArray envelopeJson(const Envelope &envelope) {
    // All four keys are present in each reply. Undefined must become null here, because
    // QJsonObject drops a key whose value is undefined.
    const QJsonObject object{
        {u"status"_s, envelope.status},
        {u"data"_s, envelope.data.isUndefined() ? QJsonValue(QJsonValue::Null) : envelope.data},
        {u"errMsg"_s, textOrNull(envelope.errMsg)},
        {u"token"_s, textOrNull(envelope.token)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray encodeEnvelope(const Envelope &envelope, int offset) {
    return quorvel::scrambleReply(envelopeJson(envelope), offset, 76);
}

} // namespace quorvel::devserver

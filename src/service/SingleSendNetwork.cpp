// SPDX-License-Identifier: Apache-2.0
#include "service/SingleSendNetwork.h"

#include <QMetaMethod>
#include <QNetworkReply>

namespace quorvel {

namespace {

// Qt's HTTP reply emits redirected() after it has queued the next hop and before that hop makes
// its worker, so cutting the start signal loose there leaves it to the next hop's worker alone.
// Replies of other schemes, and a Qt without that signal, are left as they are.
void startNextHopAlone(QNetworkReply *reply) {
    const QMetaObject *type = reply->metaObject();
    const int startIndex = type->indexOfSignal("startHttpRequest()");
    if (startIndex < 0)
        return;
    const QMetaMethod start = type->method(startIndex);
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [reply, start] { QObject::disconnect(reply, start, nullptr, QMetaMethod()); });
}

} // namespace

QNetworkReply *SingleSendNetwork::createRequest(Operation operation, const QNetworkRequest &request,
                                                QIODevice *outgoingData) {
    QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, request, outgoingData);
    if (reply)
        startNextHopAlone(reply);
    return reply;
}

} // namespace quorvel

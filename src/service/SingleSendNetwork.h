// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QNetworkAccessManager>

namespace quorvel {

// A network access manager whose redirected calls send each hop once.
//
// Qt 6 follows a redirect with a fresh worker on its network thread, but leaves the reply's
// start signal connected to the worker of the hop before. When that worker has not yet gone
// (the network thread deletes it two turns of its loop later), starting the next hop starts
// the earlier one too, and the request that led to the redirect goes out again on the kept
// connection, unseen by the caller: a second POST of a form, a second count on the server.
class SingleSendNetwork : public QNetworkAccessManager {
    Q_OBJECT

public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;
};

} // namespace quorvel

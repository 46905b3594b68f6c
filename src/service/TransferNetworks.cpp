// SPDX-License-Identifier: Apache-2.0
#include "service/TransferNetworks.h"

#include "service/SingleSendNetwork.h"

#include <QNetworkReply>

#include <algorithm>

namespace quorvel {

TransferNetworks::TransferNetworks(int maxManagers,
                                   std::function<void(QNetworkAccessManager &)> configure)
    : m_configure(std::move(configure))
    , m_maxManagers(size_t(std::max(1, maxManagers))) {
    m_managers.reserve(m_maxManagers);
}

QNetworkReply *
TransferNetworks::send(const std::function<QNetworkReply *(QNetworkAccessManager &)> &send) {
    auto least =
        std::min_element(m_managers.begin(), m_managers.end(),
                         [](const Manager &a, const Manager &b) { return a.running < b.running; });
    if ((least == m_managers.end() || least->running > 0) && m_managers.size() < m_maxManagers) {
        Manager added;
        added.network = std::make_unique<SingleSendNetwork>();
        m_configure(*added.network);
        m_managers.push_back(std::move(added));
        least = m_managers.end() - 1;
    }
    QNetworkReply *reply = send(*least->network);
    if (!reply)
        return nullptr;
    ++least->running;
    // With the manager as context: a manager being deleted drops the connection before it
    // deletes its replies, so the counter is never touched after it has gone.
    QObject::connect(reply, &QObject::destroyed, least->network.get(),
                     [running = &least->running] { --*running; });
    return reply;
}

} // namespace quorvel

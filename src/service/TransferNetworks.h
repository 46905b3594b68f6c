// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QNetworkAccessManager>

#include <functional>
#include <memory>
#include <vector>

class QNetworkReply;

namespace quorvel {

// The network managers that file downloads run on, a few beside the one of the envelope calls.
// Qt runs every connection of a manager on that manager's one thread, so downloads running
// together on one manager take turns for every piece their connections decrypt and for every
// request they send; each waits on the others. Each download here goes to the manager with the
// fewest running, so that a few at a time each have a thread and a kept connection of their own.
class TransferNetworks {
public:
    // `configure` sets a new manager up as the envelope calls' one is: proxies, redirects,
    // cookies, proxy credentials.
    TransferNetworks(int maxManagers, std::function<void(QNetworkAccessManager &)> configure);

    // Sends the request that `send` makes on the manager it is given, and counts the reply as
    // running on that manager until the reply is deleted. A manager is made only when every
    // one made so far is busy.
    QNetworkReply *send(const std::function<QNetworkReply *(QNetworkAccessManager &)> &send);

    int managerCount() const { return int(m_managers.size()); }

private:
    struct Manager {
        std::unique_ptr<QNetworkAccessManager> network;
        int running = 0;
    };

    std::function<void(QNetworkAccessManager &)> m_configure;
    size_t m_maxManagers;
    // Reserved to its full size at once and never grown past it: the replies' counters point
    // into it.
    std::vector<Manager> m_managers;
};

} // namespace quorvel

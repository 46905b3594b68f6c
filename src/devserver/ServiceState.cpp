// SPDX-License-Identifier: Apache-2.0
#include "devserver/ServiceState.h"

using namespace Qt::Literals::StringLiterals;
namespace fs = std::filesystem;

namespace quorvel::devserver {

// Wires the stores to their files under the state folder and readies them for use. Construction
// only hands out paths and limits; prepare() must succeed before requests are served, as it
// creates the upload folder, empties it and loads the saved sessions and shares.
ServiceState::ServiceState(const ServerOptions &options_, fs::path canonicalRoot)
    : options(options_)
    , root(std::move(canonicalRoot))
    , staging(options_.state / "incoming")
    , hashCost(devserver::hashCost(options_.fastHash))
    , users(options_.users)
    , sessions(options_.state / "sessions", options_.sessionLifetime, options_.renewGrace)
    , shares(options_.state / "shares")
    , quotas(options_.state / "quota", options_.defaultQuota)
    , logins(options_.loginFailuresPerMinute) {}

Outcome ServiceState::prepare() {
    std::error_code error;
    fs::create_directories(staging, error);
    if (error)
        return refuse(u"Cannot create %1"_s.arg(QString::fromStdString(staging.string())));
    fs::permissions(options.state, fs::perms::owner_all, error);
    // Uploads that were cut off by a previous stop are of no use any more.
    for (fs::directory_iterator it(staging, error), end; !error && it != end; it.increment(error))
        fs::remove(it->path(), error);
    // Made at the same cost as real hashes, so checking against it takes as long. It also proves
    // at startup that hashing works.
    decoyHash = hashPassword(randomToken(16), hashCost);
    if (decoyHash.empty())
        return refuse(u"Password hashing does not work"_s);
    if (const Outcome loaded = sessions.load(); !loaded)
        return loaded;
    return shares.load();
}

} // namespace quorvel::devserver

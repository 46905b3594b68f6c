// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QUrl>

namespace quorvel {

// Every call follows redirects by one rule: to the same origin only (so never from https to
// http), 307 and 308 sending the body again, 301, 302 and 303 going on as a GET, and at most
// this many hops.
inline constexpr int kMaxRedirects = 10;

inline bool isSameOrigin(const QUrl &from, const QUrl &to) {
    const auto defaultPort = [](const QUrl &url) {
        return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    };
    return from.scheme().compare(to.scheme(), Qt::CaseInsensitive) == 0 &&
           from.host().compare(to.host(), Qt::CaseInsensitive) == 0 &&
           from.port(defaultPort(from)) == to.port(defaultPort(to));
}

} // namespace quorvel

#include "devserver/SessionStore.h"

#include "devserver/Secrets.h"

#include <algorithm>
#include <numeric>

namespace quorvel::devserver {

namespace {

// 32 random bytes: far beyond guessing, 43 characters on the wire.
constexpr std::size_t tokenBytes = 32;
// Everybody together may fail this many times as often as one user name.
constexpr int overallFactor = 10;

} // namespace

SessionStore::SessionStore(std::chrono::seconds lifetime, std::chrono::seconds renewGrace,
                           SteadyClock clock)
    : m_lifetime(lifetime)
    , m_grace(renewGrace)
    , m_clock(std::move(clock)) {}

std::string SessionStore::insert(const std::string &user,
                                 std::chrono::steady_clock::time_point now) {
    std::string token = randomToken(tokenBytes);
    m_byDigest[digest(token)] = Session{user, now + m_lifetime};
    return token;
}

void SessionStore::dropExpired(std::chrono::steady_clock::time_point now) {
    std::erase_if(m_byDigest, [now](const auto &entry) { return entry.second.expires <= now; });
}

std::string SessionStore::open(const std::string &user) {
    const auto now = m_clock();
    const std::lock_guard lock(m_mutex);
    dropExpired(now);
    return insert(user, now);
}

std::optional<std::string> SessionStore::userFor(std::string_view token) {
    if (token.empty())
        return std::nullopt;
    const auto now = m_clock();
    const std::lock_guard lock(m_mutex);
    const auto found = m_byDigest.find(digest(token));
    if (found == m_byDigest.end() || found->second.expires <= now)
        return std::nullopt;
    return found->second.user;
}

std::optional<std::string> SessionStore::renew(std::string_view token) {
    if (token.empty())
        return std::nullopt;
    const auto now = m_clock();
    const std::lock_guard lock(m_mutex);
    const auto found = m_byDigest.find(digest(token));
    if (found == m_byDigest.end() || found->second.expires <= now)
        return std::nullopt;
    found->second.expires = std::min(found->second.expires, now + m_grace);
    const std::string user = found->second.user;
    dropExpired(now);
    return insert(user, now);
}

LoginLimiter::LoginLimiter(int failuresPerMinute, SteadyClock clock)
    : m_perUser(failuresPerMinute)
    , m_clock(std::move(clock)) {}

void LoginLimiter::forgetOld(std::chrono::steady_clock::time_point now) {
    const auto horizon = now - std::chrono::minutes(1);
    for (auto it = m_failures.begin(); it != m_failures.end();) {
        std::erase_if(it->second, [horizon](auto at) { return at <= horizon; });
        it = it->second.empty() ? m_failures.erase(it) : std::next(it);
    }
}

bool LoginLimiter::allows(const std::string &user) {
    const std::lock_guard lock(m_mutex);
    forgetOld(m_clock());
    const std::size_t overall = std::accumulate(
        m_failures.begin(), m_failures.end(), std::size_t(0),
        [](std::size_t sum, const auto &entry) { return sum + entry.second.size(); });
    if (overall >= std::size_t(m_perUser) * overallFactor)
        return false;
    const auto found = m_failures.find(user);
    return found == m_failures.end() || found->second.size() < std::size_t(m_perUser);
}

void LoginLimiter::failed(const std::string &user) {
    const std::lock_guard lock(m_mutex);
    m_failures[user].push_back(m_clock());
}

void LoginLimiter::succeeded(const std::string &user) {
    const std::lock_guard lock(m_mutex);
    m_failures.erase(user);
}

} // namespace quorvel::devserver

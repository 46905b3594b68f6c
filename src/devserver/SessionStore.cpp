// SPDX-License-Identifier: Apache-2.0
#include "devserver/SessionStore.h"

#include "devserver/Secrets.h"
#include "devserver/StateFiles.h"
#include "devserver/UserStore.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <numeric>

namespace fs = std::filesystem;

namespace quorvel::devserver {

namespace {

// 32 random bytes: far beyond guessing, 43 characters on the wire.
constexpr std::size_t tokenBytes = 32;
// Everybody together may fail this many times as often as one user name.
constexpr int overallFactor = 10;

// sodium_bin2hex() also writes a closing NUL, hence the extra character removed at the end: 32
// bytes need 65 characters and leave 64.
std::string digestToHex(const std::string &key) {
    std::string hex(key.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char *>(key.data()),
                   key.size());
    hex.pop_back();
    return hex;
}

std::optional<std::string> digestFromHex(const std::string &hex) {
    std::string key(crypto_generichash_BYTES, '\0');
    std::size_t length = 0;
    const char *end = nullptr;
    // Given an end pointer, sodium_hex2bin() stops at the first character that is not hex and may
    // still report success. The checks of length and end therefore refuse both short digests and
    // trailing text.
    if (sodium_hex2bin(reinterpret_cast<unsigned char *>(key.data()), key.size(), hex.data(),
                       hex.size(), nullptr, &length, &end) != 0 ||
        length != key.size() || end != hex.data() + hex.size())
        return std::nullopt;
    return key;
}

// Milliseconds since the epoch: whole seconds would cut up to one off a short grace period.
std::string timeToText(std::chrono::system_clock::time_point at) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    return std::to_string(ms);
}

std::optional<std::chrono::system_clock::time_point> timeFromText(const std::string &text) {
    long long ms = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
    // The clock may count in finer units than milliseconds, so a huge number from the file would
    // overflow when converted; it is refused instead.
    const auto latest = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::duration::max());
    if (error != std::errc() || end != text.data() + text.size() || ms < 0 || ms >= latest.count())
        return std::nullopt;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::milliseconds(ms)));
}

} // namespace

// An empty `file` keeps the sessions in memory only, as load() and save() then do nothing.
SessionStore::SessionStore(fs::path file, std::chrono::seconds lifetime,
                           std::chrono::seconds renewGrace, WallClock clock)
    : m_file(std::move(file))
    , m_lifetime(lifetime)
    , m_grace(renewGrace)
    , m_clock(std::move(clock)) {}

Outcome SessionStore::load() {
    if (m_file.empty())
        return done();
    const auto lines = readLines(m_file);
    if (!lines)
        return refuse(lines.error());
    const auto now = m_clock();
    const std::lock_guard lock(m_mutex);
    m_byDigest.clear();
    for (const std::string &line : *lines) {
        const auto fields = splitFields(line);
        // Damaged lines are skipped rather than refused, so one bad entry does not keep the
        // service from starting.
        if (fields.size() != 3 || !checkUserName(fields[1]))
            continue;
        auto key = digestFromHex(fields[0]);
        const auto expires = timeFromText(fields[2]);
        // A deadline equal to now already counts as expired, here as in userFor(), renew() and
        // dropExpired().
        if (!key || !expires || *expires <= now)
            continue;
        m_byDigest[*std::move(key)] = Session{fields[1], *expires};
    }
    // Rewritten at once, so that what a previous run left behind past its deadline does not
    // linger in the file until the next sign-in.
    if (m_byDigest.size() != lines->size())
        save();
    return done();
}

// Callers hold m_mutex. A failed write is only printed: the sessions in memory stay valid, but the
// file no longer matches them.
void SessionStore::save() {
    if (m_file.empty())
        return;
    std::string content;
    for (const auto &[key, session] : m_byDigest)
        content +=
            digestToHex(key) + '\t' + session.user + '\t' + timeToText(session.expires) + '\n';
    const Outcome saved = replaceFile(m_file, content, 0600);
    if (!saved)
        std::fprintf(stderr, "%s\n", qPrintable(saved.error()));
}

// Callers hold m_mutex. The plain token exists only in the return value; the map keeps its digest,
// so a lost token cannot be recovered from the store.
std::string SessionStore::insert(const std::string &user,
                                 std::chrono::system_clock::time_point now) {
    std::string token = randomToken(tokenBytes);
    m_byDigest[digest(token)] = Session{user, now + m_lifetime};
    return token;
}

// Callers hold m_mutex, and iterators to expired entries are invalid afterwards.
void SessionStore::dropExpired(std::chrono::system_clock::time_point now) {
    std::erase_if(m_byDigest, [now](const auto &entry) { return entry.second.expires <= now; });
}

std::string SessionStore::open(const std::string &user) {
    const auto now = m_clock();
    const std::lock_guard lock(m_mutex);
    dropExpired(now);
    std::string token = insert(user, now);
    // Saved while the lock is held, so that an older list never replaces a newer one.
    save();
    return token;
}

// The map is keyed by the digest of the token presented, so its comparisons never line up a
// guessed token with a real one byte by byte: how far two digests agree tells nothing usable.
std::optional<std::string> SessionStore::userFor(std::string_view token) {
    if (token.empty())
        return std::nullopt;
    const auto now = m_clock();
    const std::lock_guard lock(m_mutex);
    const auto found = m_byDigest.find(digest(token));
    // Expired entries may still be in the map, since lookups do not purge them, so the deadline is
    // checked here.
    if (found == m_byDigest.end() || found->second.expires <= now)
        return std::nullopt;
    return found->second.user;
}

// Swaps a valid token for a fresh one with a full lifetime, while the old one lives on for the
// grace period so that requests already under way still succeed.
std::optional<std::string> SessionStore::renew(std::string_view token) {
    if (token.empty())
        return std::nullopt;
    const auto now = m_clock();
    const std::lock_guard lock(m_mutex);
    const auto found = m_byDigest.find(digest(token));
    if (found == m_byDigest.end() || found->second.expires <= now)
        return std::nullopt;
    // The minimum only ever shortens the old deadline. With a grace of 60 s, a token with 43200 s
    // left drops to 60 s, but one with 20 s left keeps 20 s, so renewing an old token again cannot
    // prolong it.
    found->second.expires = std::min(found->second.expires, now + m_grace);
    // Copied before dropExpired(), which erases this very entry when the grace is 0 and would
    // leave `found` dangling.
    const std::string user = found->second.user;
    dropExpired(now);
    std::string fresh = insert(user, now);
    save();
    return fresh;
}

LoginLimiter::LoginLimiter(int failuresPerMinute, SteadyClock clock)
    : m_perUser(failuresPerMinute)
    , m_clock(std::move(clock)) {}

// Callers hold m_mutex. Keeps a sliding window of one minute; a failure exactly one minute old is
// already forgotten.
void LoginLimiter::forgetOld(std::chrono::steady_clock::time_point now) {
    const auto horizon = now - std::chrono::minutes(1);
    for (auto it = m_failures.begin(); it != m_failures.end();) {
        std::erase_if(it->second, [horizon](auto at) { return at <= horizon; });
        // Names without recent failures are removed, so the map does not grow with each name ever
        // tried. erase() returns the next iterator, which keeps the loop valid.
        it = it->second.empty() ? m_failures.erase(it) : std::next(it);
    }
}

// Only asks and records nothing: the caller reports the result through failed() or succeeded().
bool LoginLimiter::allows(const std::string &user) {
    const std::lock_guard lock(m_mutex);
    forgetOld(m_clock());
    const std::size_t overall = std::accumulate(
        m_failures.begin(), m_failures.end(), std::size_t(0),
        [](std::size_t sum, const auto &entry) { return sum + entry.second.size(); });
    // The overall cap stops guessing spread over many names. With a limit of 10 per name, 100
    // failures within a minute block sign-in for everybody, including names that have none.
    if (overall >= std::size_t(m_perUser) * overallFactor)
        return false;
    const auto found = m_failures.find(user);
    // With a limit of 10, nine recent failures still allow a try and the tenth blocks the name
    // until one ages out.
    return found == m_failures.end() || found->second.size() < std::size_t(m_perUser);
}

void LoginLimiter::failed(const std::string &user) {
    const std::lock_guard lock(m_mutex);
    m_failures[user].push_back(m_clock());
}

// Forgets this user's failures only, which also lowers the overall sum; those of other names still
// count.
void LoginLimiter::succeeded(const std::string &user) {
    const std::lock_guard lock(m_mutex);
    m_failures.erase(user);
}

} // namespace quorvel::devserver

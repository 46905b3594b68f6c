#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvel::devserver {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// Session tokens live in memory only: a restart signs everybody out, which a development service
// can afford. Each token is kept under its digest, never as itself.
class SessionStore {
public:
    SessionStore(std::chrono::seconds lifetime, std::chrono::seconds renewGrace,
                 SteadyClock clock = std::chrono::steady_clock::now);

    // A fresh token for `user`, valid for the whole lifetime.
    std::string open(const std::string &user);

    // The user whose live session `token` belongs to.
    std::optional<std::string> userFor(std::string_view token);

    // Replaces `token` by a fresh one. The old token keeps working for the grace period only, so
    // that calls the client sent just before it got the new token still succeed.
    std::optional<std::string> renew(std::string_view token);

private:
    struct Session {
        std::string user;
        std::chrono::steady_clock::time_point expires;
    };

    void dropExpired(std::chrono::steady_clock::time_point now);
    std::string insert(const std::string &user, std::chrono::steady_clock::time_point now);

    const std::chrono::seconds m_lifetime;
    const std::chrono::seconds m_grace;
    const SteadyClock m_clock;
    std::mutex m_mutex;
    std::unordered_map<std::string, Session> m_byDigest;
};

// Counts failed logins per user name over the last minute, and all failures together, so that
// nobody can guess passwords at speed nor keep the CPU busy with password hashing.
class LoginLimiter {
public:
    explicit LoginLimiter(int failuresPerMinute,
                          SteadyClock clock = std::chrono::steady_clock::now);

    bool allows(const std::string &user);
    void failed(const std::string &user);
    void succeeded(const std::string &user);

private:
    void forgetOld(std::chrono::steady_clock::time_point now);

    const int m_perUser;
    const SteadyClock m_clock;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::vector<std::chrono::steady_clock::time_point>> m_failures;
};

} // namespace quorvel::devserver

// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "devserver/Checked.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvel::devserver {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// Signed-in sessions, kept in the state folder so that a restart of the service signs nobody out.
// Each token is kept under its digest, never as itself, in memory and in the file alike: a copy
// of the file names who is signed in until when, but hands out no session.
//
// Deadlines follow the wall clock rather than the steady one, because they must mean the same
// to the next process, and after a reboot.
class SessionStore {
public:
    // Sessions are saved to `file` after every change; with an empty path they stay in memory.
    SessionStore(std::filesystem::path file, std::chrono::seconds lifetime,
                 std::chrono::seconds renewGrace, WallClock clock = std::chrono::system_clock::now);

    // Reads the sessions a previous run left; lines that are malformed or past their deadline
    // are dropped.
    Outcome load();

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
        // The end of the lifetime, or of the grace period once the token was renewed.
        std::chrono::system_clock::time_point expires;
    };

    void dropExpired(std::chrono::system_clock::time_point now);
    std::string insert(const std::string &user, std::chrono::system_clock::time_point now);
    // Callers drop the expired sessions first, so that none reaches the file.
    void save();

    const std::filesystem::path m_file;
    const std::chrono::seconds m_lifetime;
    const std::chrono::seconds m_grace;
    const WallClock m_clock;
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

// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "devserver/Checked.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::devserver {

// A user name is also the name of the user's drive folder below the root, so it is kept to
// letters, digits, ".", "_" and "-", starting with a letter or digit, at most 64 characters.
Checked<std::string> checkUserName(std::string_view name);

// The users file: one line per user, the name and an argon2id hash string separated by a tab.
// It is read again on every login, so users added while the service runs can sign in at once.
class UserStore {
public:
    explicit UserStore(std::filesystem::path file);

    const std::filesystem::path &file() const { return m_file; }
    std::optional<std::string> hashFor(const std::string &user) const;
    // Adds the user, or gives an existing user the new hash.
    Outcome setHash(const std::string &user, const std::string &hash);

private:
    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
};

} // namespace quorvel::devserver

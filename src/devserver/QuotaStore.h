// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "devserver/Checked.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace quorvel::devserver {

// Per-user storage quotas in the state folder, one "name<TAB>bytes" line each; users without a
// line get the default. Read on every use, so a change applies without a restart.
class QuotaStore {
public:
    QuotaStore(std::filesystem::path file, std::int64_t defaultBytes);

    std::int64_t quotaFor(const std::string &user) const;
    Outcome setQuota(const std::string &user, std::int64_t bytes) const;

private:
    std::filesystem::path m_file;
    std::int64_t m_default;
};

} // namespace quorvel::devserver

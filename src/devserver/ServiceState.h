// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "devserver/Options.h"
#include "devserver/QuotaStore.h"
#include "devserver/Secrets.h"
#include "devserver/SessionStore.h"
#include "devserver/ShareStore.h"
#include "devserver/UserStore.h"

#include <filesystem>
#include <mutex>
#include <string>

namespace quorvel::devserver {

// Everything the running service keeps: the stores and the folders they live in.
//
// State folder layout:
//   users       the users file, unless --users names another (name<TAB>argon2id hash)
//   sessions    signed-in sessions (token digest<TAB>user<TAB>deadline)
//   shares      share tokens (token<TAB>user<TAB>path)
//   quota       per-user quotas (user<TAB>bytes)
//   tls/        the generated cert.pem and key.pem
//   incoming/   uploads while they arrive
struct ServiceState {
    ServiceState(const ServerOptions &options, std::filesystem::path canonicalRoot);

    // Makes the state folders and reads the session and share lists.
    Outcome prepare();

    const ServerOptions options;
    const std::filesystem::path root;
    const std::filesystem::path staging;
    const HashCost hashCost;
    UserStore users;
    SessionStore sessions;
    ShareStore shares;
    QuotaStore quotas;
    LoginLimiter logins;
    // Checked against when the user name is unknown, so that a wrong name costs as much time as
    // a wrong password and does not show which names exist.
    std::string decoyHash;
    // Serialises the changes to drives, so that a quota check and the write it allows, or a
    // rename and the share list update, are not interleaved with another change.
    std::mutex changes;
};

} // namespace quorvel::devserver

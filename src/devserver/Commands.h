// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QStringList>

namespace quorvel::devserver {

// `quorvel-devserver [serve] --root DIR ...`: runs the service until SIGINT or SIGTERM.
int runServe(const QStringList &arguments);

// `quorvel-devserver adduser --users FILE [--password-stdin] [--fast-hash] NAME`
int runAddUser(const QStringList &arguments);

// `quorvel-devserver quota --state DIR NAME BYTES`
int runQuota(const QStringList &arguments);

} // namespace quorvel::devserver

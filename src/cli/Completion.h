// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <optional>

namespace quorvel::cli {

// The completion script for `shell` ("bash", "zsh" or "fish"), made from the commands and their
// options, so that it never falls behind them; nothing for another shell. The bash and zsh
// scripts complete entry names of the drive by asking "quorvel-cli __complete".
std::optional<QString> completionScript(const QString &shell);

} // namespace quorvel::cli

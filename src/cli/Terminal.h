// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <optional>

namespace quorvel::cli {

// Whether standard error is a terminal, where progress is drawn.
bool stderrIsTerminal();

// Asks on the controlling terminal, with echo off for `hidden`; nothing when there is no
// terminal. The answer is the line without its line break.
std::optional<QString> askOnTerminal(const QString &prompt, bool hidden);

// The first line of standard input without its line break; nothing at end of input.
std::optional<QString> readStandardInputLine();

} // namespace quorvel::cli

// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "devserver/Checked.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quorvel::devserver {

// The lines of a small text file of the state folder; a missing file has none.
Checked<std::vector<std::string>> readLines(const std::filesystem::path &file);

// Writes the whole file anew through a temporary file and a rename, so that a crash never leaves
// half a user list or share list behind. `mode` applies to the new file.
Outcome replaceFile(const std::filesystem::path &file, std::string_view content, mode_t mode);

// Splits a line at tab characters. Values never hold a tab: names with control characters are
// refused before they get here.
std::vector<std::string> splitFields(std::string_view line);

} // namespace quorvel::devserver

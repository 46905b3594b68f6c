// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "devserver/Checked.h"

#include <filesystem>

namespace quorvel::devserver {

struct ServiceState;

// Makes sure the demo user exists (with --demo-password, or a generated password printed once on
// standard error) and, when the demo drive is empty, fills it with sample data.
Outcome seedDemo(ServiceState &state);

// Writes the sample drive below `driveRoot`: nested folders and a few hundred files of many kinds
// and sizes, with pictures in JPEG, PNG, GIF and WebP. Returns the number of files written.
Checked<int> writeDemoDrive(const std::filesystem::path &driveRoot);

} // namespace quorvel::devserver

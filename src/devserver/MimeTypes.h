// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

namespace quorvel::devserver {

// The Content-Type of a file by its extension (any letter case); application/octet-stream when
// the extension is unknown. Text types carry charset=utf-8.
std::string contentTypeFor(std::string_view fileName);

} // namespace quorvel::devserver

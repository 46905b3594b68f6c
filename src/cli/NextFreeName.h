// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <functional>

namespace quorvel::cli {

// `name` itself when `taken` does not hold it, else the first of "name (1).ext", "name (2).ext", …
// that is free: the numbering the application's "Keep Both" gives, as browsers name a second
// download of the same file.
QString nextFreeName(const QString &name, const std::function<bool(const QString &)> &taken);

} // namespace quorvel::cli

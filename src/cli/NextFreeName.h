#pragma once

#include <QString>

#include <functional>

namespace quorvel::cli {

// The first of "name (1).ext", "name (2).ext", … that `taken` does not hold, as browsers name a
// second download of the same file; the extension is what follows the last dot, unless that dot
// starts the name (".profile (1)"). `name` itself when it is free.
//
// The application's upload conflicts use the same rule; the two belong in one place in the core.
QString nextFreeName(const QString &name, const std::function<bool(const QString &)> &taken);

} // namespace quorvel::cli

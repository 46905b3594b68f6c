// SPDX-License-Identifier: Apache-2.0
#include "cli/NextFreeName.h"

#include "transfers/UploadConflicts.h"

namespace quorvel::cli {

// Gives a name back unchanged while it is free and leaves the numbering to the upload code.
QString nextFreeName(const QString &name, const std::function<bool(const QString &)> &taken) {
    return taken(name) ? quorvel::nextFreeName(name, false, taken) : name;
}

} // namespace quorvel::cli

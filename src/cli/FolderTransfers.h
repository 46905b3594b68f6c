// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "cli/Command.h"
#include "cli/DrivePaths.h"

#include <QString>

namespace quorvel::cli {

class CliContext;

// get -r: the drive folder `path` with everything in it, into `local` (inside it when it is a
// folder that exists, the working folder when empty), one download after another. A file
// named by `path` is fetched as by get. With --no-clobber nothing is fetched when any local
// file would be replaced.
void getFolder(CliContext &context, const Invocation &invocation, const EntryPath &path,
               const QString &local);

// put -r LOCALDIR [DEST]: the local folder with everything in it, under its own name in the
// drive folder DEST (the root by default). Folders that exist are merged into; the files of
// each folder go through the conflict options as put's do.
void putFolder(CliContext &context, const Invocation &invocation);

} // namespace quorvel::cli

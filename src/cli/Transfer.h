// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "cli/DrivePaths.h"
#include "cli/LocalSink.h"
#include "service/FormEncoding.h"

#include <QString>

#include <functional>

namespace quorvel::cli {

class CliContext;

// How a transfer ended: an exit status, with the reason already on standard error, and on
// success where the bytes went (the local file, or the drive path of an upload) and how many.
struct TransferResult {
    int status = 0;
    QString path;
    qint64 bytes = 0;
};
using TransferDone = std::function<void(const TransferResult &result)>;

// Streams the drive file `source` to `target`. An HTTP error status is the service refusing:
// its envelope's errMsg is reported and nothing is written.
void downloadDriveFile(CliContext &context, const QString &token, const EntryPath &source,
                       const LocalTarget &target, TransferDone done);
// The same for the file a share token names; `label` heads the progress line.
void downloadShared(CliContext &context, const QString &token, const LocalTarget &target,
                    const QString &label, TransferDone done);

// Sends one local file into the drive folder `dir`, in the application's multipart form, under
// `name` (the file's own name when empty).
void uploadFile(CliContext &context, const QString &filePath, const QString &token,
                const QString &dir, const QString &name, TransferDone done);

} // namespace quorvel::cli

// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "cli/Command.h"
#include "cli/Transfer.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace quorvel::cli {

class CliContext;

// One file to upload: where it is read from, and the folder and name it gets on the drive.
struct Upload {
    QString local;
    QString dir;
    QString name;
    bool renamed = false; // --keep-both gave it another name
};
using Uploads = std::shared_ptr<QList<Upload>>;

// The result line of a transfer: where it went, or its JSON record.
void printTransfer(CliContext &context, const QString &drivePath, const QString &localPath,
                   qint64 bytes, bool renamed);

// --no-clobber refuses (exit status 2) and --keep-both renames to the next free name, judged by
// one listing of the uploads' folder (all of them in one folder) taken before any byte is sent.
// Without either, `next` runs at once and the service replaces a taken name.
void resolveConflicts(CliContext &context, const Invocation &invocation, Uploads uploads,
                      const QString &token, std::function<void()> next);

// Sends the uploads one after another, printing each; the first failure ends the run, and
// `next` runs when all are in.
void uploadAll(CliContext &context, Uploads uploads, const QString &token,
               std::function<void()> next);

} // namespace quorvel::cli

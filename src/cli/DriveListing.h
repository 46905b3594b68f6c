// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/FileInfo.h"

#include <QList>
#include <QString>

#include <functional>

namespace quorvel::cli {

class CliContext;

using ListingHandler = std::function<void(const QList<FileInfo> &files)>;

// Lists the drive folder `dir` for a command that must know what is there before it acts. On any
// failure (transport, refusal, a success without a readable listing) the context finishes with
// the right status and `done` is never called.
void listFolder(CliContext &context, const QString &token, const QString &dir, ListingHandler done);

// The entry named `name` exactly, or nullptr.
const FileInfo *findEntry(const QList<FileInfo> &files, const QString &name);

} // namespace quorvel::cli

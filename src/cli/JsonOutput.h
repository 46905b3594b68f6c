// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/DirectoryNode.h"
#include "model/Payloads.h"

#include <QByteArray>
#include <QCommandLineOption>
#include <QString>

namespace quorvel::cli {

// --json, on every command that prints data. The shapes are documented in
// docs/quorvel-cli-json.md; integers are written with all their digits.
QCommandLineOption jsonOption();

// whoami: {"signedIn": bool, "storage": {"used", "remaining", "capacity"}}; storage only when
// the service sent it.
QByteArray whoamiJson(bool signedIn, const StorageInfo *storage);

// tree: {"name": "", "subdirs": [{"name": ..., "subdirs": [...]}, ...]}.
QByteArray treeJson(const DirectoryNode &root);

// link and share: {"path": drive path, "link": share link, "token": share token}.
QByteArray linkJson(const QString &path, const QString &link, const QString &token);

// One finished transfer, as one line: {"drivePath", "localPath", "bytes", "renamed"}. An
// empty localPath (standard input or output) is written as null.
QByteArray transferJson(const QString &drivePath, const QString &localPath, qint64 bytes,
                        bool renamed);

} // namespace quorvel::cli

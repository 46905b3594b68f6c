// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/DirectoryNode.h"
#include "model/Payloads.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

namespace quorvel::cli {

// One line per entry: kind, sharing, size, date and name, folders first as the service sent
// them, names escaped for the terminal. Sharing reads "shared" for a shared file and "inside" for a
// folder with a share below.
QString longListing(const ViewAllData &listing, const QLocale &locale = QLocale());

// The listing with every field the service sent, absent ones left out; integers stay exact.
QByteArray listingJson(const ViewAllData &listing);

// The folder tree drawn with one line per folder under "/", names escaped for the terminal.
QString treeText(const DirectoryNode &root);

} // namespace quorvel::cli

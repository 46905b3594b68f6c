// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>
#include <QStringView>

namespace quorvel {

// Appends `text` as the search compares it to `out`: canonically composed, fully case folded
// (keeping dotted and dotless i apart when `turkic`), composed again. A whole listing's names
// are folded through here, and a name whose characters fold one by one, nearly every name,
// is done without ICU's normalisation and without allocating.
void appendFolded(QStringView text, bool turkic, QString &out);

} // namespace quorvel

// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>
#include <QStringView>

namespace quorvel {

// The service shifts every Unicode scalar of its reply text up by a shared offset; the client
// shifts it back. A scalar that cannot be shifted (it would drop below zero or land on a
// surrogate) stays as it is, so unscrambling never fails and keeps the scalar count.
QString plusDecode(QStringView text, int offset);

} // namespace quorvel

// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

namespace quorvel::cli {

// Text from the service (names, messages) made safe for a terminal: every control character
// (C0, DEL, C1) and every bidirectional-formatting character becomes a visible escape, so that no
// name can move the cursor, set the window title, reach the clipboard or reorder what is shown.
// C0, DEL and C1 read \xHH, the bidi controls \uHHHH; a line break in a name is escaped too, so one
// entry is always one line. Nothing else changes.
QString terminalSafe(const QString &text);

} // namespace quorvel::cli

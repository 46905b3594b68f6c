// SPDX-License-Identifier: Apache-2.0
#include "transfers/TransferLog.h"

namespace quorvel {

// Debug lines stay off unless asked for (QT_LOGGING_RULES="quorvel.transfers.debug=true").
Q_LOGGING_CATEGORY(lcTransfers, "quorvel.transfers", QtInfoMsg)

} // namespace quorvel

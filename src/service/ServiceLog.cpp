// SPDX-License-Identifier: Apache-2.0
#include "service/ServiceLog.h"

namespace quorvel {

// Debug lines stay off unless asked for (QT_LOGGING_RULES="quorvel.service.debug=true").
Q_LOGGING_CATEGORY(lcService, "quorvel.service", QtInfoMsg)

} // namespace quorvel

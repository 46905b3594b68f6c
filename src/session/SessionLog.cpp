// SPDX-License-Identifier: Apache-2.0
#include "session/SessionLog.h"

namespace quorvel {

Q_LOGGING_CATEGORY(lcSession, "quorvel.session")

} // namespace quorvel

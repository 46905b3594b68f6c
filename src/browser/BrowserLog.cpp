// SPDX-License-Identifier: Apache-2.0
#include "browser/BrowserLog.h"

namespace quorvel {

// Debug lines stay off unless asked for (QT_LOGGING_RULES="quorvel.browser.debug=true").
Q_LOGGING_CATEGORY(lcBrowser, "quorvel.browser", QtInfoMsg)

} // namespace quorvel

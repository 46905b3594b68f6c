// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QLoggingCategory>

namespace quorvel {

Q_DECLARE_LOGGING_CATEGORY(lcService)

} // namespace quorvel

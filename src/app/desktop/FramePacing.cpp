// SPDX-License-Identifier: Apache-2.0
#include "FramePacing.h"

namespace quorvel::app {

// Sets the variable only when it is absent; a present value stays, even an empty one.
void drawRequestedFramesAtOnce(const QProcessEnvironment &environment) {
    if (!environment.contains(QStringLiteral("QT_QPA_UPDATE_IDLE_TIME")))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
}

} // namespace quorvel::app

// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QProcessEnvironment>

namespace quorvel::app {

// Qt on X11 holds every requested frame back by QT_QPA_UPDATE_IDLE_TIME, 5 ms unless set, to
// gather more changes into it. A keystroke's frame then waits that long for nothing: the swap
// already paces the frames where the display has a refresh. Sets the hold to none unless the
// user has chosen one. Runs before the QGuiApplication exists.
void drawRequestedFramesAtOnce(const QProcessEnvironment &environment);

} // namespace quorvel::app

// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>

namespace quorvel::tray {

// Whether a mouse button is held down anywhere on the screen, in whatever window; nothing where
// the platform does not tell (Wayland shows a client the pointer over its own surfaces only).
// A press in another window that the panel learns of as a loss of focus may be the start of a
// drag towards it.
std::optional<bool> pointerButtonHeld();

} // namespace quorvel::tray

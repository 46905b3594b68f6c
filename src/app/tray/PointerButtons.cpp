// SPDX-License-Identifier: Apache-2.0
#include "PointerButtons.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace quorvel::tray {

// Asks the X server for the pointer's state on the root window, so presses in other programs'
// windows count too. An empty result means unknown, not released: considerClosing() then waits a
// fixed time instead of polling.
std::optional<bool> pointerButtonHeld() {
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return std::nullopt;
    const std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr),
        &std::free);
    if (!reply)
        return std::nullopt;
    // Buttons 4 and 5 are left out, as X11 reports wheel steps through them.
    return (reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3)) != 0;
}

} // namespace quorvel::tray

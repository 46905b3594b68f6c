// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstdio>

namespace quorvel::bench {

// Whether `window` draws as the figures assume: on X (under Xvfb when there is no display) with
// OpenGL, where shader effects such as blur run. The offscreen platform and the software
// renderer skip them, and a figure taken there would flatter; says why on one line when not.
inline bool drawsWithGlOnX(const char *name, QQuickWindow *window) {
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb")) {
        std::fprintf(stderr, "%s: cannot measure: the platform is %s, the figures need xcb\n", name,
                     qPrintable(platform));
        return false;
    }
    const QSGRendererInterface *renderer = window ? window->rendererInterface() : nullptr;
    if (!renderer || renderer->graphicsApi() != QSGRendererInterface::OpenGL) {
        std::fprintf(stderr, "%s: cannot measure: the window does not draw with OpenGL\n", name);
        return false;
    }
    return true;
}

} // namespace quorvel::bench

// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace quorvel::devserver {

// A pleasant picture for previews: gradients and shapes, different for each `index`. Painted
// without text, so no font (and no QGuiApplication) is needed.
QImage paintDemoPicture(int index, QSize size = QSize(800, 600));

// The image in one of "jpeg", "png", "webp" or "gif"; empty when this Qt cannot write the
// format (WebP needs Debian's qt6-image-formats-plugins).
QByteArray encodeImage(const QImage &image, const char *format);

} // namespace quorvel::devserver

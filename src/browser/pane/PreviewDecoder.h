// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace quorvel::filepane {

// Decodes image bytes for a square of `target` device pixels, filled edge to edge. Large
// pictures are decoded straight to the smallest size that still covers the square (JPEG
// decoders scale while decoding), so a folder of camera photos holds thumbnails, not photos.
// A null image when the bytes are not a picture any installed decoder reads.
QImage decodePreview(const QByteArray &bytes, const QSize &target);

} // namespace quorvel::filepane

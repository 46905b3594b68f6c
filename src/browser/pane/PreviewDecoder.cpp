// SPDX-License-Identifier: Apache-2.0
#include "PreviewDecoder.h"

#include <QBuffer>
#include <QImageReader>

namespace quorvel::filepane {

QImage decodePreview(const QByteArray &bytes, const QSize &target) {
    QByteArray data = bytes; // shares the buffer; QBuffer wants a non-const array
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);

    QSize stored = reader.size();
    // The scaled size applies before the orientation is undone, so a portrait photo stored
    // sideways is fitted with its sides swapped.
    const bool sideways = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize fitted = sideways ? target.transposed() : target;
    if (stored.isValid() && fitted.isValid() && stored.width() > fitted.width() &&
        stored.height() > fitted.height()) {
        reader.setScaledSize(stored.scaled(fitted, Qt::KeepAspectRatioByExpanding));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Formats without a scaled read hand back the full picture; shrink it here instead.
    const QSize covering = image.size().scaled(target, Qt::KeepAspectRatioByExpanding);
    if (target.isValid() && image.width() > covering.width() * 2)
        image = image.scaled(covering, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace quorvel::filepane

// SPDX-License-Identifier: Apache-2.0
#include "GlowCanvas.h"

#include "GlowBlob.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorvel::styles {

GlowCanvas::GlowCanvas(QQuickItem *parent)
    : QQuickPaintedItem(parent) {
    setFlag(ItemHasContents);
    setMipmap(false);
}

void GlowCanvas::setFill(const QColor &fill) {
    if (fill == m_fill)
        return;
    m_fill = fill;
    // Light drawn over an opaque fill stays opaque: the frame then copies the texture instead
    // of blending it with what lies beneath, which software rasterisers pay for per pixel.
    setOpaquePainting(m_fill.alpha() == 255);
    update();
    emit fillChanged();
}

void GlowCanvas::setTextureScale(double scale) {
    scale = std::max(1.0, scale);
    if (scale == m_scale)
        return;
    m_scale = scale;
    updateTextureSize();
    emit textureScaleChanged();
}

void GlowCanvas::itemChange(ItemChange change, const ItemChangeData &value) {
    if (change == ItemChildAddedChange) {
        // A child made with the canvas as its parent is added while it is still being
        // constructed, before it is a GlowBlob; look again once it is complete.
        followBlobs();
        QMetaObject::invokeMethod(this, &GlowCanvas::followBlobs, Qt::QueuedConnection);
    }
    QQuickPaintedItem::itemChange(change, value);
}

void GlowCanvas::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    updateTextureSize();
}

void GlowCanvas::followBlobs() {
    // A blob that moves, changes size or has rendered its image changes what the canvas shows.
    for (QQuickItem *child : childItems()) {
        auto *blob = qobject_cast<GlowBlob *>(child);
        if (!blob)
            continue;
        for (auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged,
                            &QQuickItem::heightChanged, &QQuickItem::zChanged})
            connect(blob, signal, this, &QQuickItem::update, Qt::UniqueConnection);
        connect(blob, &GlowBlob::imageChanged, this, &QQuickItem::update, Qt::UniqueConnection);
    }
    update();
}

void GlowCanvas::updateTextureSize() {
    setTextureSize(QSize(std::max(1, int(std::ceil(width() / m_scale))),
                         std::max(1, int(std::ceil(height() / m_scale)))));
    update();
}

void GlowCanvas::paint(QPainter *painter) {
    // Painting is in the canvas's own coordinates; the painter already scales to the texture.
    painter->fillRect(boundingRect(), m_fill);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QList<GlowBlob *> blobs;
    for (QQuickItem *child : childItems()) {
        if (auto *blob = qobject_cast<GlowBlob *>(child); blob && !blob->image().isNull())
            blobs.append(blob);
    }
    std::stable_sort(blobs.begin(), blobs.end(),
                     [](const GlowBlob *a, const GlowBlob *b) { return a->z() < b->z(); });
    for (const GlowBlob *blob : std::as_const(blobs))
        painter->drawImage(QRectF(blob->x(), blob->y(), blob->width(), blob->height()),
                           blob->image());
}

} // namespace quorvel::styles

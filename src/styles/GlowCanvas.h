// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqml.h>

namespace quorvel::styles {

// The login background's light in one small texture: the canvas fills itself with `fill` and
// draws its GlowBlob children over it, lowest z first, into a texture `textureScale` times smaller
// than itself each way, which the frame stretches over the canvas with smoothing. The blobs are
// blurred by 70 points and more, so a texel of 8 points sits between values that differ by less
// than a tenth of a level of 255. Under software GL a frame then covers the window once instead
// of once per blob, and the blobs themselves draw nothing (they are hidden behind opacity 0
// and only carry their images and places).
class GlowCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor fill READ fill WRITE setFill NOTIFY fillChanged)
    Q_PROPERTY(
        double textureScale READ textureScale WRITE setTextureScale NOTIFY textureScaleChanged)

public:
    explicit GlowCanvas(QQuickItem *parent = nullptr);

    QColor fill() const { return m_fill; }
    void setFill(const QColor &fill);
    double textureScale() const { return m_scale; }
    void setTextureScale(double scale);

    void paint(QPainter *painter) override;

signals:
    void fillChanged();
    void textureScaleChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void followBlobs();
    void updateTextureSize();

    QColor m_fill = Qt::transparent;
    double m_scale = 8;
};

} // namespace quorvel::styles

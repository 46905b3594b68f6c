// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqml.h>

namespace quorvel::styles {

// A soft glow around a rectangle, drawn once into a texture: the light of a card's shadow. The
// item is the rectangle; the glow reaches `glowRadius` + `cornerRadius` past it on every side.
// Across each axis the light rises with a smoothstep over the outer `glowRadius` + 2 ×
// `cornerRadius` of that extent; the two axes multiply, so the corners round off by themselves,
// and the light goes with the square of that product. Nothing is computed per frame: the frame
// draws one texture, and the view needs no shader effect (or its module) for it.
class CardShadow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // One signal each: a binding of one to another (cornerRadius: 20 + glowRadius) must not
    // hear its own change as the other's.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double glowRadius READ glowRadius WRITE setGlowRadius NOTIFY glowRadiusChanged)
    Q_PROPERTY(
        double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)

public:
    explicit CardShadow(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    double glowRadius() const { return m_glowRadius; }
    void setGlowRadius(double radius);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);

    // The glow's extent around the item, in the item's coordinates.
    QRectF glowRect() const;
    // The glow of a `width` × `height` rectangle, one pixel per point, premultiplied.
    static QImage render(double width, double height, double glowRadius, double cornerRadius,
                         const QColor &color);

signals:
    void colorChanged();
    void glowRadiusChanged();
    void cornerRadiusChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void redraw();

    QColor m_color = Qt::black;
    double m_glowRadius = 0;
    double m_cornerRadius = 0;
    bool m_dirty = true;
};

} // namespace quorvel::styles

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
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
    Q_PROPERTY(double glowRadius READ glowRadius WRITE setGlowRadius NOTIFY shapeChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY shapeChanged)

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
    void shapeChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void changed();

    QColor m_color = Qt::black;
    double m_glowRadius = 0;
    double m_cornerRadius = 0;
    bool m_dirty = true;
};

} // namespace quorvel::styles

// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqml.h>

namespace quorvel::styles {

// One coloured light of the login background: a filled disc seen through Gaussian blurs.
//
// Blurring commutes with moving, so the blurred disc is rendered once, from its exact radial
// profile, and the animation only moves the item; no frame ever blurs anything. Successive
// Gaussian blurs of radius (standard deviation) a and b equal one of sqrt(a² + b²), which is how
// `filterCount` stacked filters plus the final blur of the whole canvas become one profile.
class GlowBlob : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double diameter READ diameter WRITE setDiameter NOTIFY geometryInputsChanged)
    // How many of the per-blob filters this blob is drawn through (blob k of the list: k).
    Q_PROPERTY(int filterCount READ filterCount WRITE setFilterCount NOTIFY geometryInputsChanged)
    Q_PROPERTY(
        double filterRadius READ filterRadius WRITE setFilterRadius NOTIFY geometryInputsChanged)
    Q_PROPERTY(
        double finalRadius READ finalRadius WRITE setFinalRadius NOTIFY geometryInputsChanged)
    // The one blur radius equivalent to all of the above.
    Q_PROPERTY(double effectiveRadius READ effectiveRadius NOTIFY geometryInputsChanged)

public:
    explicit GlowBlob(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    double diameter() const { return m_diameter; }
    void setDiameter(double diameter);
    int filterCount() const { return m_filterCount; }
    void setFilterCount(int count);
    double filterRadius() const { return m_filterRadius; }
    void setFilterRadius(double radius);
    double finalRadius() const { return m_finalRadius; }
    void setFinalRadius(double radius);

    double effectiveRadius() const {
        return combinedRadius(m_filterCount, m_filterRadius, m_finalRadius);
    }

    static double combinedRadius(int filterCount, double filterRadius, double finalRadius);
    // Coverage (0..1) at distance r from the centre of a disc of radius `discRadius` blurred by
    // a Gaussian of standard deviation `sigma`.
    static double blurredDiscCoverage(double r, double discRadius, double sigma);
    // exp(-x)·I0(x), the exponentially scaled modified Bessel function of order 0, for x >= 0.
    static double scaledBesselI0(double x);

    // The blurred disc, at an eighth of the item's size; null until first rendered.
    const QImage &image() const { return m_image; }

    void paint(QPainter *painter) override;

signals:
    void colorChanged();
    void geometryInputsChanged();
    void imageChanged();

protected:
    void updatePolish() override;

private:
    void updateSize();
    void scheduleRender();
    void render();

    QColor m_color = Qt::white;
    double m_diameter = 380;
    int m_filterCount = 1;
    double m_filterRadius = 70;
    double m_finalRadius = 20;
    QImage m_image;
    bool m_renderPending = false;
};

} // namespace quorvel::styles

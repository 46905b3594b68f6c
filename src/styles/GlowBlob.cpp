// SPDX-License-Identifier: Apache-2.0
#include "GlowBlob.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quorvel::styles {

namespace {

// The coverage falls below 1/255 well within three standard deviations past the disc's edge.
constexpr double kReach = 3.0;
// The profile is smooth at the scale of the blur (70 points and more), so a coarse texture scaled
// up looks the same; the login background's canvas draws the blobs at this scale anyway.
constexpr double kPixelsPerTexel = 8.0;

} // namespace

GlowBlob::GlowBlob(QQuickItem *parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setMipmap(false);
    updateSize();
}

double GlowBlob::combinedRadius(int filterCount, double filterRadius, double finalRadius) {
    return std::sqrt(std::max(0, filterCount) * filterRadius * filterRadius +
                     finalRadius * finalRadius);
}

double GlowBlob::scaledBesselI0(double x) {
    // exp(-x)·I0(x) for x >= 0 by the polynomial approximations of Abramowitz and Stegun
    // (9.8.1, 9.8.2), good to 2e-7: the library's Bessel function costs a hundred times more
    // and the blobs need tens of thousands of values before the first frame.
    if (x < 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        const double i0 =
            1.0 + t * (3.5156229 +
                       t * (3.0899424 +
                            t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
        return i0 * std::exp(-x);
    }
    const double t = 3.75 / x;
    const double p =
        0.39894228 +
        t * (0.01328592 +
             t * (0.00225319 +
                  t * (-0.00157565 +
                       t * (0.00916281 +
                            t * (-0.02057706 +
                                 t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
    return p / std::sqrt(x);
}

double GlowBlob::blurredDiscCoverage(double r, double discRadius, double sigma) {
    if (sigma <= 0)
        return r <= discRadius ? 1.0 : 0.0;
    // Integral over the disc in polar form: (ρ/σ²)·exp(-(r²+ρ²)/2σ²)·I0(rρ/σ²) dρ, written with
    // the scaled Bessel function so that nothing overflows for large r.
    const double s2 = sigma * sigma;
    // A quarter of the blur per step at least, so narrow blurs integrate as smoothly.
    const int steps = std::max(96, int(std::ceil(4 * discRadius / sigma)));
    const double step = discRadius / steps;
    double sum = 0;
    for (int i = 0; i < steps; ++i) {
        const double rho = (i + 0.5) * step;
        sum +=
            rho / s2 * std::exp(-(r - rho) * (r - rho) / (2 * s2)) * scaledBesselI0(r * rho / s2);
    }
    return std::clamp(sum * step, 0.0, 1.0);
}

void GlowBlob::setColor(const QColor &color) {
    if (m_color == color)
        return;
    m_color = color;
    scheduleRender();
    emit colorChanged();
}

void GlowBlob::setDiameter(double diameter) {
    if (qFuzzyCompare(m_diameter, diameter))
        return;
    m_diameter = diameter;
    updateSize();
    emit geometryInputsChanged();
}

void GlowBlob::setFilterCount(int count) {
    if (m_filterCount == count)
        return;
    m_filterCount = count;
    updateSize();
    emit geometryInputsChanged();
}

void GlowBlob::setFilterRadius(double radius) {
    if (qFuzzyCompare(m_filterRadius, radius))
        return;
    m_filterRadius = radius;
    updateSize();
    emit geometryInputsChanged();
}

void GlowBlob::setFinalRadius(double radius) {
    if (qFuzzyCompare(m_finalRadius, radius))
        return;
    m_finalRadius = radius;
    updateSize();
    emit geometryInputsChanged();
}

void GlowBlob::updateSize() {
    const double side = m_diameter + 2 * kReach * effectiveRadius();
    setImplicitSize(side, side);
    scheduleRender();
}

void GlowBlob::scheduleRender() {
    // Each property set while the item is built would otherwise render the blob again; the
    // image is made once, just before the frame that needs it.
    m_renderPending = true;
    polish();
}

void GlowBlob::updatePolish() {
    if (m_renderPending)
        render();
}

void GlowBlob::render() {
    const double side = m_diameter + 2 * kReach * effectiveRadius();
    const int texels = std::max(16, int(std::ceil(side / kPixelsPerTexel)));
    const double scale = side / texels;
    const double sigma = effectiveRadius();
    const double discRadius = m_diameter / 2;

    // Coverage by distance, sampled finely once and looked up per texel.
    const int samples = texels;
    const double maxR = side / 2 * std::sqrt(2.0);
    std::vector<double> profile(samples + 1);
    for (int i = 0; i <= samples; ++i)
        profile[i] = blurredDiscCoverage(maxR * i / samples, discRadius, sigma);

    QImage image(texels, texels, QImage::Format_ARGB32_Premultiplied);
    const double centre = texels / 2.0;
    const double red = m_color.redF(), green = m_color.greenF(), blue = m_color.blueF();
    const double alpha = m_color.alphaF();
    // The disc sits at the image's centre, so each texel of the top-left quarter is also that of
    // its three mirror images (the same distance, to the last bit): a quarter of the work.
    const int half = (texels + 1) / 2;
    for (int y = 0; y < half; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        auto *mirrorLine = reinterpret_cast<QRgb *>(image.scanLine(texels - 1 - y));
        for (int x = 0; x < half; ++x) {
            // std::hypot guards against overflow these distances never come near, at many
            // times the cost of the plain root; the blobs are made before the first frame.
            const double dx = x + 0.5 - centre;
            const double dy = y + 0.5 - centre;
            const double r = std::sqrt(dx * dx + dy * dy) * scale;
            const double at = std::min(r / maxR * samples, double(samples));
            const int i = std::min(int(at), samples - 1);
            const double f = at - i;
            const double a = alpha * (profile[i] * (1 - f) + profile[i + 1] * f);
            const QRgb texel = qRgba(qRound(red * a * 255), qRound(green * a * 255),
                                     qRound(blue * a * 255), qRound(a * 255));
            line[x] = line[texels - 1 - x] = texel;
            mirrorLine[x] = mirrorLine[texels - 1 - x] = texel;
        }
    }
    m_image = std::move(image);
    m_renderPending = false;
    setTextureSize(m_image.size());
    update();
    emit imageChanged();
}

void GlowBlob::paint(QPainter *painter) {
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(boundingRect(), m_image);
}

} // namespace quorvel::styles

// SPDX-License-Identifier: Apache-2.0
#include "CardShadow.h"

#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace quorvel::styles {

namespace {

// Renders the glow on the CPU as the product of two one-dimensional light profiles and shows it
// through one scene-graph image node. A changed colour, radius or size only sets m_dirty and asks
// for an update; updatePaintNode later makes the new texture and clears the flag. glowRect places
// the node and render sizes the image from the same reach, so the two must change together.
double smoothstep(double edge0, double edge1, double x) {
    // With both radii zero the edges coincide; every sample lies above 0, so the profile is all
    // ones and the glow a plain filled rectangle.
    if (edge1 <= edge0)
        return x < edge0 ? 0.0 : 1.0;
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The light across one axis of `extent` pixels, sampled at pixel centres.
std::vector<double> profile(int extent, double relativeSize) {
    std::vector<double> values(std::size_t(std::max(extent, 0)));
    for (int i = 0; i < extent; ++i) {
        const double t = (i + 0.5) / extent;
        // The distance to the nearer end: four pixels give 0.125, 0.375, 0.375, 0.125, which a
        // relativeSize of 0.25 turns into 0.5, 1, 1, 0.5. Above 0.5 even the middle stays below 1.
        values[std::size_t(i)] = smoothstep(0.0, relativeSize, 0.5 - std::abs(0.5 - t));
    }
    return values;
}

} // namespace

CardShadow::CardShadow(QQuickItem *parent)
    : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

void CardShadow::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    redraw();
    emit colorChanged();
}

void CardShadow::setGlowRadius(double radius) {
    // Clamped before the comparison, so a negative radius on a zero one signals no change.
    radius = std::max(0.0, radius);
    if (radius == m_glowRadius)
        return;
    m_glowRadius = radius;
    redraw();
    emit glowRadiusChanged();
}

void CardShadow::setCornerRadius(double radius) {
    radius = std::max(0.0, radius);
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    redraw();
    emit cornerRadiusChanged();
}

void CardShadow::redraw() {
    m_dirty = true;
    update();
}

void CardShadow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move keeps the texture.
    if (newGeometry.size() != oldGeometry.size()) {
        m_dirty = true;
        update();
    }
}

QRectF CardShadow::glowRect() const {
    const double reach = m_glowRadius + m_cornerRadius;
    return {-reach, -reach, width() + 2 * reach, height() + 2 * reach};
}

QImage CardShadow::render(double width, double height, double glowRadius, double cornerRadius,
                          const QColor &color) {
    const double reach = glowRadius + cornerRadius;
    const int w = std::max(1, int(std::lround(width + 2 * reach)));
    const int h = std::max(1, int(std::lround(height + 2 * reach)));
    // The rise spans the glow and both corner radii, as a fraction of each extent; the vertical
    // one in the horizontal one's proportion.
    const double relativeX = (glowRadius + 2 * cornerRadius) / w;
    // Both rises come out equally long in pixels: glow 20 and corner 10 around 100 × 40 give a 160
    // × 100 image, 0.25 and 0.4, each 40 pixels.
    const double relativeY = relativeX * double(w) / double(h);
    const std::vector<double> across = profile(w, relativeX);
    const std::vector<double> down = profile(h, relativeY);
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    const QColor rgb = color.toRgb();
    const double alpha = rgb.alphaF();
    // Drawn before the login screen's first frame, on the thread that draws it: the colour is
    // read once, not per pixel, and the values are rounded inline (qRound) without a library
    // call.
    const std::array<double, 4> channels = {rgb.redF() * 255, rgb.greenF() * 255, rgb.blueF() * 255,
                                            255};
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<uchar *>(image.scanLine(y));
        const double row = down[std::size_t(y)];
        for (int x = 0; x < w; ++x) {
            const double rise = across[std::size_t(x)] * row;
            // The format is premultiplied, so this factor scales red, green and blue as well as
            // the 255 of the alpha channel.
            const double a = alpha * rise * rise;
            for (int c = 0; c < 4; ++c)
                line[4 * x + c] = uchar(qRound(channels[std::size_t(c)] * a));
        }
    }
    return image;
}

QSGNode *CardShadow::updatePaintNode(QSGNode *old, UpdatePaintNodeData * /*data*/) {
    auto *node = static_cast<QSGImageNode *>(old);
    if (width() <= 0 || height() <= 0 || m_color.alpha() == 0) {
        // The old node belongs to this function once passed in, so it is deleted before null is
        // returned.
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        // A new node has no texture, even when nothing changed since the last render.
        m_dirty = true;
    }
    if (m_dirty) {
        m_dirty = false;
        const QImage image = render(width(), height(), m_glowRadius, m_cornerRadius, m_color);
        node->setTexture(window()->createTextureFromImage(image));
    }
    node->setRect(glowRect());
    return node;
}

} // namespace quorvel::styles

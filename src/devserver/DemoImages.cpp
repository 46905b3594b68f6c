// SPDX-License-Identifier: Apache-2.0
#include "devserver/DemoImages.h"
#include "devserver/DemoPictures.h"

#include "devserver/GifWriter.h"

#include <QBuffer>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>
#include <cmath>
#include <random>

namespace quorvel::devserver {

namespace {

// Paints sample pictures from an index and turns them into image file bytes. demoPictureFile joins
// the two halves: paintDemoPicture derives seed, palette and one of four painters from the index,
// and encodeImage compresses the result. The painters cover the whole canvas first and then layer
// shapes from back to front. All randomness comes from one generator passed by reference, so an
// extra draw anywhere changes the shapes after it, while the same index and size repeat the same
// picture within one build.
struct Palette {
    QColor skyTop, skyBottom, sun, near, far;
};

// Each row follows the field order of Palette. Four painters and six palettes give only twelve
// pairings, so pictures 0 and 12 share both and differ only through their seed.
const std::array<Palette, 6> palettes{{
    {QColor(0x1d, 0x2b, 0x64), QColor(0xf8, 0xcd, 0xda), QColor(0xff, 0xe0, 0x82),
     QColor(0x2e, 0x4a, 0x3b), QColor(0x5b, 0x7d, 0x6a)},
    {QColor(0x0f, 0x20, 0x27), QColor(0x2c, 0x53, 0x64), QColor(0xfd, 0xfc, 0xdc),
     QColor(0x13, 0x2a, 0x33), QColor(0x20, 0x3a, 0x43)},
    {QColor(0xff, 0x7e, 0x5f), QColor(0xfe, 0xb4, 0x7b), QColor(0xff, 0xf3, 0xb0),
     QColor(0x6a, 0x3d, 0x4d), QColor(0xa8, 0x5d, 0x5d)},
    {QColor(0x43, 0xce, 0xa2), QColor(0x18, 0x5a, 0x9d), QColor(0xe8, 0xf5, 0xff),
     QColor(0x0b, 0x3c, 0x5d), QColor(0x32, 0x8c, 0xc1)},
    {QColor(0x83, 0x60, 0xc3), QColor(0x2e, 0xbf, 0x91), QColor(0xff, 0xd8, 0x66),
     QColor(0x25, 0x1e, 0x3e), QColor(0x4b, 0x3f, 0x72)},
    {QColor(0xee, 0x9c, 0xa7), QColor(0xff, 0xdd, 0xe1), QColor(0xff, 0xff, 0xff),
     QColor(0x7a, 0x4e, 0x6b), QColor(0xb5, 0x83, 0x9d)},
}};

// Builds a closed silhouette from the bottom left corner, along a jittered ridge, to the bottom
// right corner. A larger baseline lies lower on the canvas, as y grows downwards.
QPainterPath hills(const QSizeF size, double baseline, double amplitude, std::mt19937 &random) {
    std::uniform_real_distribution<double> jitter(-amplitude, amplitude);
    QPainterPath path(QPointF(0, size.height()));
    path.lineTo(0, baseline + jitter(random));
    constexpr int segments = 4;
    for (int i = 1; i <= segments; ++i) {
        const double x = size.width() * i / segments;
        const double step = size.width() / segments;
        // The control points sit about one and two thirds into the segment. At width 800 a step is
        // 200, so the segment ending at 400 has its controls at 268 and 334.
        path.cubicTo(x - step * 0.66, baseline + jitter(random), x - step * 0.33,
                     baseline + jitter(random), x, baseline + jitter(random));
    }
    path.lineTo(size.width(), size.height());
    path.closeSubpath();
    return path;
}

void paintLandscape(QPainter &painter, QSizeF size, const Palette &colours, std::mt19937 &random) {
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, colours.skyTop);
    sky.setColorAt(1, colours.skyBottom);
    painter.fillRect(QRectF(QPointF(0, 0), size), sky);

    std::uniform_real_distribution<double> where(0.15, 0.85);
    const QPointF sunAt(size.width() * where(random), size.height() * 0.35);
    // At a height of 600 the sun has radius 72 and its glow 216. The glow must be drawn first, or
    // it would tint the disc.
    const double radius = size.height() * 0.12;
    QRadialGradient glow(sunAt, radius * 3);
    QColor halo = colours.sun;
    halo.setAlpha(120);
    glow.setColorAt(0, halo);
    glow.setColorAt(1, Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(sunAt, radius * 3, radius * 3);
    painter.setBrush(colours.sun);
    painter.drawEllipse(sunAt, radius, radius);

    // The far ridge goes first so that the near one covers its lower part. At a height of 600 the
    // far ridge stays within 324 to 420 and the near one within 432 to 504, so a strip of far
    // hills remains visible.
    painter.setBrush(colours.far);
    painter.drawPath(hills(size, size.height() * 0.62, size.height() * 0.08, random));
    painter.setBrush(colours.near);
    painter.drawPath(hills(size, size.height() * 0.78, size.height() * 0.06, random));
}

void paintBubbles(QPainter &painter, QSizeF size, const Palette &colours, std::mt19937 &random) {
    QLinearGradient back(0, 0, size.width(), size.height());
    back.setColorAt(0, colours.skyTop);
    back.setColorAt(1, colours.far);
    painter.fillRect(QRectF(QPointF(0, 0), size), back);
    std::uniform_real_distribution<double> x(0, size.width()), y(0, size.height());
    std::uniform_real_distribution<double> r(size.height() * 0.03, size.height() * 0.2);
    std::uniform_int_distribution<int> alpha(40, 140);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 28; ++i) {
        const QPointF centre(x(random), y(random));
        const double radius = r(random);
        // Shifting the gradient up and left makes the bubble look lit from that side. The opposite
        // rim is about 1.47 radii from the highlight, beyond the gradient's 1.3, and the default
        // pad spread keeps the outer colour there.
        QRadialGradient bubble(centre - QPointF(radius / 3, radius / 3), radius * 1.3);
        QColor inner = i % 2 ? colours.sun : colours.skyBottom;
        inner.setAlpha(alpha(random));
        QColor outer = inner;
        // The rim keeps a quarter of the centre's opacity, in whole numbers: 100 becomes 25.
        outer.setAlpha(inner.alpha() / 4);
        bubble.setColorAt(0, inner);
        bubble.setColorAt(1, outer);
        painter.setBrush(bubble);
        painter.drawEllipse(centre, radius, radius);
    }
}

void paintGeometric(QPainter &painter, QSizeF size, const Palette &colours, std::mt19937 &random) {
    painter.fillRect(QRectF(QPointF(0, 0), size), colours.skyBottom);
    std::uniform_real_distribution<double> unit(0, 1);
    const std::array<QColor, 4> fills{colours.skyTop, colours.sun, colours.near, colours.far};
    painter.setPen(QPen(QColor(255, 255, 255, 90), 3));
    for (int i = 0; i < 14; ++i) {
        QColor fill = fills[std::size_t(i) % fills.size()];
        fill.setAlpha(170);
        painter.setBrush(fill);
        // A box starts within the first 80% of each axis and spans 10% to 40% of it, so it may run
        // past the right or bottom edge, where it is clipped.
        const QRectF box(unit(random) * size.width() * 0.8, unit(random) * size.height() * 0.8,
                         size.width() * (0.1 + unit(random) * 0.3),
                         size.height() * (0.1 + unit(random) * 0.3));
        // Moving the origin to the box centre makes the box turn in place. Without save and
        // restore, each rotation would add to those before it.
        painter.save();
        painter.translate(box.center());
        painter.rotate(unit(random) * 90 - 45);
        painter.translate(-box.center());
        painter.drawRoundedRect(box, 18, 18);
        painter.restore();
    }
}

void paintWaves(QPainter &painter, QSizeF size, const Palette &colours, std::mt19937 &random) {
    QLinearGradient back(0, 0, 0, size.height());
    back.setColorAt(0, colours.sun);
    back.setColorAt(1, colours.skyBottom);
    painter.fillRect(QRectF(QPointF(0, 0), size), back);
    std::uniform_real_distribution<double> phase(0, 6.28);
    painter.setPen(Qt::NoPen);
    constexpr int layers = 6;
    for (int layer = 0; layer < layers; ++layer) {
        // Successive layers start lower, at 210, 270 and so on to 510 for a height of 600, so
        // later waves leave the crests of earlier ones visible.
        const double base = size.height() * (0.35 + 0.1 * layer);
        const double shift = phase(random);
        QPainterPath wave(QPointF(0, size.height()));
        for (int x = 0; x <= int(size.width()); x += 8)
            wave.lineTo(x, base + std::sin(x / 90.0 + shift) * size.height() * 0.04);
        wave.lineTo(size.width(), size.height());
        wave.closeSubpath();
        QColor fill = layer % 2 ? colours.near : colours.skyTop;
        // Opacity rises from 80 for the back layer to 205 for the front one; more than seven
        // layers would exceed 255.
        fill.setAlpha(80 + layer * 25);
        painter.setBrush(fill);
        painter.drawPath(wave);
    }
}

} // namespace

QImage paintDemoPicture(int index, QSize size) {
    // A new QImage has uninitialised pixels, so every painter must begin by filling the full area.
    QImage image(size, QImage::Format_RGB32);
    // Unsigned arithmetic wraps instead of overflowing. Index 0 gives seed 17 and index 1 gives
    // 7936.
    std::mt19937 random(std::uint32_t(index) * 7919U + 17U);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette &colours = palettes[std::size_t(index) % palettes.size()];
    const QSizeF area(size);
    switch (index % 4) {
    case 0:
        paintLandscape(painter, area, colours, random);
        break;
    case 1:
        paintBubbles(painter, area, colours, random);
        break;
    case 2:
        paintGeometric(painter, area, colours, random);
        break;
    default:
        paintWaves(painter, area, colours, random);
        break;
    }
    painter.end();
    return image;
}

QByteArray encodeImage(const QImage &image, const char *format) {
    // Qt's own GIF support only reads, hence the separate writer.
    if (qstrcmp(format, "gif") == 0)
        return writeGif(image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // For PNG the quality value steers compression, not fidelity, so -1 leaves Qt's default in
    // place.
    writer.setQuality(qstrcmp(format, "png") == 0 ? -1 : 85);
    if (!writer.write(image))
        return {};
    return bytes;
}

QByteArray demoPictureFile(int index, const char *format) {
    return encodeImage(paintDemoPicture(index), format);
}

} // namespace quorvel::devserver

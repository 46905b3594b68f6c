// Peak memory of a grid that previews a folder of 200 photos of 24 megapixels each, scrolled
// from top to bottom so that every icon fetches and decodes its photo. The photos are made
// here as JPEG files and served from a loopback server in this process.
#include "PaneFixture.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

constexpr int kPhotos = 200;
constexpr int kDistinct = 6;
const QSize kSize(6000, 4000);

// A camera-like picture: gradients with grain, which compresses as photos do (a few MB).
QByteArray photo(int seed) {
    QImage image(kSize, QImage::Format_RGB32);
    {
        QPainter p(&image);
        QLinearGradient g(0, 0, kSize.width(), kSize.height());
        g.setColorAt(0, QColor::fromHsv(seed * 50 % 360, 140, 220));
        g.setColorAt(1, QColor::fromHsv((seed * 50 + 120) % 360, 180, 90));
        p.fillRect(image.rect(), g);
    }
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < kSize.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kSize.width(); ++x) {
            const int n = int(random.bounded(24u)) - 12;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255),
                           qBound(0, qBlue(c) + n, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 88);
    return bytes;
}

double peakRssMb() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);

    std::vector<QByteArray> photos;
    qint64 total = 0;
    for (int i = 0; i < kDistinct; ++i) {
        photos.push_back(photo(i));
        total += photos.back().size();
    }
    std::printf("thumbnails: %d distinct %dx%d JPEGs, %.1f MB each on average\n", kDistinct,
                kSize.width(), kSize.height(), double(total) / kDistinct / 1e6);
    // Making the photos peaks far above what the pane needs; start the high-water mark afresh.
    if (QFile clear(u"/proc/self/clear_refs"_s); clear.open(QIODevice::WriteOnly))
        clear.write("5");
    const double beforeMb = peakRssMb();

    QList<Entry> entries;
    for (int i = 0; i < kPhotos; ++i)
        entries.append({u"IMG_%1.jpg"_s.arg(i, 4, 10, QChar(u'0')), false, false, {}, 8000000});
    PaneFixture f(entries);
    f.server.setHandler([&](const RecordedRequest &request) {
        if (request.path != "/api/download.php")
            return Reply::notFound();
        const QString name = request.formFields().value(u"filename"_s);
        return Reply::raw(photos[size_t(qHash(name) % kDistinct)], "image/jpeg");
    });
    f.controller->setViewMode(ViewMode::grid);
    if (!f.show({1100, 750}))
        return 1;
    QQuickItem *grid = nullptr;
    if (!QTest::qWaitFor([&] { return (grid = f.item(u"fileGrid"_s)) != nullptr; }))
        return 1;

    // Scroll down a screen at a time, letting the icons in view fetch and decode their photos.
    const auto loaded = [&] {
        int count = 0;
        for (QQuickItem *icon : f.items(u"fileIcon"_s))
            count += icon->property("hasThumbnail").toBool() ? 1 : 0;
        return count;
    };
    for (int page = 0; page < 40; ++page) {
        QTest::qWaitFor(
            [&] {
                for (QQuickItem *icon : f.items(u"fileIcon"_s)) {
                    if (icon->property("isLoading").toBool())
                        return false;
                }
                return true;
            },
            60000);
        const double maxY = grid->property("contentHeight").toDouble() - grid->height();
        const double y = grid->property("contentY").toDouble();
        if (y >= maxY)
            break;
        grid->setProperty("contentY", std::min(maxY, y + grid->height()));
        QTest::qWait(50);
    }
    const int requests = int(f.requestsTo("download.php").size());
    std::printf("thumbnails: %d previews fetched, %d shown at the end, peak before the pane "
                "%.0f MB\n",
                requests, loaded(), beforeMb);
    std::printf("BENCH thumbnails_200_peak_rss_mb %.0f\n", peakRssMb());
    return requests >= kPhotos ? 0 : 1;
}

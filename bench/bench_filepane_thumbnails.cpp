// SPDX-License-Identifier: Apache-2.0
// Peak memory of a grid that previews a folder of 200 photos of 24 megapixels each, scrolled
// from top to bottom so that every icon fetches and decodes its photo. The photos are made
// here as JPEG files and put into the drive of a quorvel-devserver process on loopback, so that
// the figure is the client's own.
#include "BenchSupport.h"
#include "DevServer.h"
#include "DriveClient.h"
#include "PaneFixture.h"
#include "app/MeasuredWindow.h"
#include "app/UnderDisplay.h"

#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QSslCertificate>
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

} // namespace

int main(int argc, char **argv) {
    quorvel::bench::ensureDisplay(argc, argv);
    QGuiApplication app(argc, argv);
    constexpr const char *kName = "bench_filepane_thumbnails";
    using quorvel::bench::cannotMeasure;

    // Six distinct photos; the other files of the folder are hard links to them.
    DevServer server;
    if (!server.addUser(u"bench"_s, u"bench password"_s))
        return cannotMeasure(kName, "the drive service did not take the user");
    const QString drive = server.rootPath() + u"/bench/Photos"_s;
    QDir().mkpath(drive);
    qint64 total = 0;
    for (int i = 0; i < kDistinct; ++i) {
        const QByteArray bytes = photo(i);
        total += bytes.size();
        QFile file(drive + u"/IMG_%1.jpg"_s.arg(i, 4, 10, QChar(u'0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return cannotMeasure(kName, "cannot write the photos into the drive");
    }
    for (int i = kDistinct; i < kPhotos; ++i) {
        const QString source = drive + u"/IMG_%1.jpg"_s.arg(i % kDistinct, 4, 10, QChar(u'0'));
        const QString target = drive + u"/IMG_%1.jpg"_s.arg(i, 4, 10, QChar(u'0'));
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()))
            return cannotMeasure(kName, "cannot link the photos into the drive");
    }
    std::printf("thumbnails: %d distinct %dx%d JPEGs, %.1f MB each on average\n", kDistinct,
                kSize.width(), kSize.height(), double(total) / kDistinct / 1e6);
    if (!server.start())
        return cannotMeasure(kName, qPrintable(server.lastError()));
    const QString token = DriveClient(server.apiRoot(), server.certificatePath())
                              .login(u"bench"_s, u"bench password"_s);
    if (token.isEmpty())
        return cannotMeasure(kName, "cannot sign in to the drive service");

    // Making the photos peaks far above what the pane needs; start the high-water mark afresh.
    bench::resetPeakRss();
    const double beforeMb = bench::peakRssMb();

    ServiceConfig config;
    config.apiRoot = server.apiRoot().toString();
    config.extraCaCertificatesFile = server.certificatePath();
    config.extraCaCertificates = QSslCertificate::fromPath(server.certificatePath());
    PaneFixture f(PaneFixture::OtherService{}, config, token);
    f.controller->setCurrentDir(u"Photos"_s);
    f.controller->setViewMode(ViewMode::grid);
    if (!f.show({1100, 750}))
        return cannotMeasure(kName, "the pane's window did not show");
    if (!quorvel::bench::drawsWithGlOnX(kName, &f.view))
        return 1;
    QQuickItem *grid = nullptr;
    if (!QTest::qWaitFor([&] { return (grid = f.item(u"fileGrid"_s)) != nullptr; }))
        return cannotMeasure(kName, "the grid did not appear");

    // Scroll down a screen at a time, letting the icons in view fetch and decode their photos.
    const auto loaded = [&] {
        int count = 0;
        for (QQuickItem *icon : f.items(u"fileIcon"_s))
            count += icon->property("hasThumbnail").toBool() ? 1 : 0;
        return count;
    };
    for (int page = 0; page < 40; ++page) {
        const bool settled = QTest::qWaitFor(
            [&] {
                for (QQuickItem *icon : f.items(u"fileIcon"_s)) {
                    if (icon->property("isLoading").toBool())
                        return false;
                }
                return true;
            },
            60000);
        if (!settled)
            return cannotMeasure(kName, "the previews in view were still loading after 60 s");
        const double maxY = grid->property("contentHeight").toDouble() - grid->height();
        const double y = grid->property("contentY").toDouble();
        if (y >= maxY)
            break;
        grid->setProperty("contentY", std::min(maxY, y + grid->height()));
        QTest::qWait(50);
    }
    // Every icon that came on screen has fetched and decoded its photo by now.
    const int shown = loaded();
    const int fetched = int(server.log().count("download.php"));
    std::printf("thumbnails: %d listed, %d fetched, %d previews on screen at the end, peak "
                "before the pane %.0f MB\n",
                f.controller->fileCount(), fetched, shown, beforeMb);
    if (fetched < kPhotos)
        return cannotMeasure(kName, "not every photo was fetched while scrolling");
    if (shown == 0)
        return cannotMeasure(kName, "no preview was on screen at the end");
    std::printf("BENCH thumbnails_200_peak_rss_mb %.0f\n", bench::peakRssMb());
    return 0;
}

// SPDX-License-Identifier: Apache-2.0
#include "Thumbnail.h"

#include "FileKinds.h"
#include "PreviewDecoder.h"
#include "service/APIService.h"

#include <QFuture>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QQuickWindow>
#include <QThreadPool>

#include <cmath>

using namespace Qt::StringLiterals;

namespace quorvel::filepane {

namespace {

APIService *g_service = nullptr;

// Previews decode on a pool of their own, so that a screenful of photos does not hold up the
// service's reply decoding on the global pool. Every body waiting here holds a whole photo in
// memory, so the pool is as wide as the machine: it drains faster than a narrow one would.
QThreadPool *decodePool() {
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(QThread::idealThreadCount());
        return p;
    }();
    return pool;
}

} // namespace

Thumbnail::Thumbnail(QQuickItem *parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void Thumbnail::setService(APIService *service) {
    g_service = service;
}

void Thumbnail::setFilename(const QString &filename) {
    if (filename == m_filename)
        return;
    m_filename = filename;
    emit filenameChanged();
}

void Thumbnail::setCurrentDir(const QString &dir) {
    if (dir == m_currentDir)
        return;
    m_currentDir = dir;
    emit currentDirChanged();
}

void Thumbnail::setAuthManager(AuthManager *auth) {
    if (auth == m_auth)
        return;
    m_auth = auth;
    emit authManagerChanged();
}

void Thumbnail::setLoading(bool loading) {
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit isLoadingChanged();
}

void Thumbnail::componentComplete() {
    QQuickPaintedItem::componentComplete();
    cameOnScreen();
}

void Thumbnail::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged && value.boolValue && isComponentComplete())
        cameOnScreen();
}

void Thumbnail::cameOnScreen() {
    if (isVisible() && isPreviewable(m_filename))
        loadThumbnail();
}

void Thumbnail::loadThumbnail() {
    if (!m_auth || !m_auth->hasToken())
        return;
    if (m_loading || hasThumbnail())
        return;
    APIService *service = g_service ? g_service : APIService::shared();
    setLoading(true);
    const Params params = {
        {u"token"_s, m_auth->token()}, {u"dir"_s, m_currentDir}, {u"filename"_s, m_filename}};
    // The item is the context: a reply for an icon that has left the screen goes nowhere.
    service->downloadFile(params, QString(), this, {},
                          [this](Expected<DownloadResult, ServiceError> result) {
                              if (!result) {
                                  setLoading(false);
                                  return;
                              }
                              decode(result->body);
                          });
}

QSize Thumbnail::targetPixels() const {
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const int edge = int(std::ceil(std::max(width(), height()) * ratio));
    return QSize(std::max(edge, 1), std::max(edge, 1));
}

void Thumbnail::decode(const QByteArray &bytes) {
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    future.then(this, [this](const QImage &image) {
        if (!image.isNull()) {
            m_image = image;
            emit hasThumbnailChanged();
            update();
        }
        setLoading(false);
    });
    const QSize target = targetPixels();
    decodePool()->start([promise, bytes, target] {
        promise->start();
        promise->addResult(decodePreview(bytes, target));
        promise->finish();
    });
}

void Thumbnail::paint(QPainter *painter) {
    if (m_image.isNull())
        return;
    const QRectF frame = boundingRect();
    const qreal radius = std::min(frame.width(), frame.height()) * 0.2;
    QPainterPath rounded;
    rounded.addRoundedRect(frame, radius, radius);

    // Fill the square, keeping the picture's proportions and cutting off what overflows.
    const QSizeF image = m_image.size();
    const qreal scale = std::max(frame.width() / image.width(), frame.height() / image.height());
    const QSizeF drawn = image * scale;
    QTransform place;
    place.translate(frame.x() + (frame.width() - drawn.width()) / 2,
                    frame.y() + (frame.height() - drawn.height()) / 2);
    place.scale(scale, scale);

    QBrush brush(m_image);
    brush.setTransform(place);
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->fillPath(rounded, brush);
}

} // namespace quorvel::filepane

// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "session/AuthManager.h"

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqml.h>

namespace quorvel {
class APIService;
}

namespace quorvel::filepane {

// The downloaded preview of one icon on screen. Each time the icon comes on screen (is created
// or shown again) and its name has an image extension, it fetches the whole file once through
// the service, unless it is already loading or already has its preview, and never without a
// session token. A reply that is no picture leaves it empty, so the icon keeps its symbol; it
// tries again the next time it comes on screen. Nothing is shared between icons.
class Thumbnail : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString filename READ filename WRITE setFilename NOTIFY filenameChanged)
    Q_PROPERTY(QString currentDir READ currentDir WRITE setCurrentDir NOTIFY currentDirChanged)
    Q_PROPERTY(quorvel::AuthManager *authManager READ authManager WRITE setAuthManager NOTIFY
                   authManagerChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasThumbnail READ hasThumbnail NOTIFY hasThumbnailChanged)
    // The decoded size in device pixels, for tests and the memory benchmark.
    Q_PROPERTY(QSize decodedSize READ decodedSize NOTIFY hasThumbnailChanged)

public:
    explicit Thumbnail(QQuickItem *parent = nullptr);

    QString filename() const { return m_filename; }
    void setFilename(const QString &filename);
    QString currentDir() const { return m_currentDir; }
    void setCurrentDir(const QString &dir);
    AuthManager *authManager() const { return m_auth; }
    void setAuthManager(AuthManager *auth);
    bool isLoading() const { return m_loading; }
    bool hasThumbnail() const { return !m_image.isNull(); }
    QSize decodedSize() const { return m_image.size(); }

    // The service previews come from; APIService::shared() unless set.
    static void setService(APIService *service);

    void paint(QPainter *painter) override;

signals:
    void filenameChanged();
    void currentDirChanged();
    void authManagerChanged();
    void isLoadingChanged();
    void hasThumbnailChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void cameOnScreen();
    void loadThumbnail();
    void decode(const QByteArray &bytes);
    void setLoading(bool loading);
    QSize targetPixels() const;

    QString m_filename;
    QString m_currentDir;
    QPointer<AuthManager> m_auth;
    QImage m_image;
    bool m_loading = false;
};

} // namespace quorvel::filepane

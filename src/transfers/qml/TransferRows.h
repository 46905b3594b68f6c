// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "transfers/DownloadManager.h"
#include "transfers/UploadManager.h"

#include <QIdentityProxyModel>
#include <QPointer>
#include <QtQml/qqml.h>

namespace quorvel::transfers {

// A transfer list as the panels draw it: the manager's rows with what each row shows by its
// status (symbol, tint, the line under the name, whether a bar is drawn), whether a transfer
// is running (the button's badge), and the panel's two edits.
class TransferRows : public QIdentityProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Use DownloadRows or UploadRows")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool hasActive READ hasActive NOTIFY hasActiveChanged)

public:
    enum Role {
        SymbolRole = Qt::UserRole + 100,
        TintRole,        // "secondary", "blue", "green" or "red"; cancelled rows are grey
        StatusLabelRole, // the line under the file name
        ShowsProgressRole,
    };
    Q_ENUM(Role)

    explicit TransferRows(QObject *parent = nullptr);

    int count() const { return rowCount(); }
    bool hasActive() const { return m_hasActive; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The task of this row leaves the list; its transfer goes on.
    Q_INVOKABLE void remove(int row);
    // Every task that is not running leaves the list.
    // Every task that is not running leaves the list.
    Q_INVOKABLE void clear();
    // Stops the row's transfer, waiting or running; the row stays, as cancelled.
    Q_INVOKABLE void cancel(int row);

signals:
    void countChanged();
    void hasActiveChanged();

protected:
    // The status text of a running task ("downloading" or "uploading").
    virtual QString runningStatus() const = 0;
    virtual void removeTask(const QUuid &id) = 0;
    virtual void cancelTask(const QUuid &id) = 0;
    virtual void clearTasks() = 0;
    virtual QString statusLabel(const QModelIndex &source) const = 0;
    virtual bool showsProgress(const QModelIndex &source) const = 0;
    void follow(QAbstractItemModel *source);
    QString status(const QModelIndex &source) const;

private:
    void refreshActive();

    bool m_hasActive = false;
};

// The download panel's rows, for one window's download manager.
class DownloadRows : public TransferRows {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::DownloadManager *downloadManager READ downloadManager WRITE
                   setDownloadManager NOTIFY downloadManagerChanged)

public:
    using TransferRows::TransferRows;

    DownloadManager *downloadManager() const { return m_manager; }
    void setDownloadManager(DownloadManager *manager);

signals:
    void downloadManagerChanged();

protected:
    QString runningStatus() const override;
    void removeTask(const QUuid &id) override;
    void cancelTask(const QUuid &id) override;
    void clearTasks() override;
    QString statusLabel(const QModelIndex &source) const override;
    bool showsProgress(const QModelIndex &source) const override;

private:
    QPointer<DownloadManager> m_manager;
};

// The upload panel's rows, for the shared upload manager.
class UploadRows : public TransferRows {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::UploadManager *uploadManager READ uploadManager WRITE setUploadManager
                   NOTIFY uploadManagerChanged)

public:
    using TransferRows::TransferRows;

    UploadManager *uploadManager() const { return m_manager; }
    void setUploadManager(UploadManager *manager);

signals:
    void uploadManagerChanged();

protected:
    QString runningStatus() const override;
    void removeTask(const QUuid &id) override;
    void cancelTask(const QUuid &id) override;
    void clearTasks() override;
    QString statusLabel(const QModelIndex &source) const override;
    bool showsProgress(const QModelIndex &source) const override;

private:
    QPointer<UploadManager> m_manager;
};

} // namespace quorvel::transfers

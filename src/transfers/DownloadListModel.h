// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/TransferTasks.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

namespace quorvel {

class DownloadManager;

// The download list for views, one row per task, oldest first. Rows follow the manager in
// place: added, changed and removed tasks become row inserts, dataChanged for the roles that
// changed, and row removals.
class DownloadListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1, // the task's UUID as text, without braces
        FilenameRole,
        ProgressRole,
        DownloadedBytesRole,
        StatusRole, // "pending", "downloading", "completed", "failed" or "cancelled"
        StatusMessageRole,
        DestinationUrlRole,
        IsRunningRole,
        TotalBytesRole,     // the announced length, -1 when none
        BytesPerSecondRole, // the smoothed rate, 0 until known
        CanCancelRole,      // waiting or downloading
    };
    Q_ENUM(Role)

    explicit DownloadListModel(DownloadManager *manager, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    static QString statusText(DownloadPhase phase);

private:
    void insert(int row);
    void change(int row);
    void remove(int row);

    QPointer<DownloadManager> m_manager;
    // A copy of the manager's list, so that each change can name the roles it touched and the
    // rows stay readable while the manager is being destroyed.
    QList<DownloadTask> m_rows;
};

} // namespace quorvel

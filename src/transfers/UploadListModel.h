// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/TransferTasks.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

namespace quorvel {

class UploadManager;

// The upload list as rows for views, one per task in the manager's order. It keeps its own copy
// of the rows and follows the manager's fine-grained signals, so every change reaches views as
// an insertion, a removal or a dataChanged of only the roles that changed, never as a reset.
class UploadListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1, // the task's UUID as text without braces
        FilenameRole,
        ProgressRole,
        StatusRole, // "pending", "uploading", "completed", "failed", "cancelled" or "skipped"
        StatusMessageRole, // the failure's message; empty otherwise
        IsRunningRole,     // pending or uploading
        UploadedBytesRole,
        TotalBytesRole,     // the file's size, -1 until known
        BytesPerSecondRole, // the smoothed rate, 0 until known
        CanCancelRole,      // waiting or uploading
    };
    Q_ENUM(Role)

    explicit UploadListModel(UploadManager *manager, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row's task leaves the manager's list (the row-based remove of a delegate).
    Q_INVOKABLE void removeUploadAt(int row);

    static QString statusText(UploadPhase phase);

private:
    void onAppended(int row);
    void onUpdated(int row);
    void onRemoved(int row);

    QPointer<UploadManager> m_manager;
    QList<UploadTask> m_rows;
};

} // namespace quorvel

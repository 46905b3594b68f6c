// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "transfers/DownloadManager.h"
#include "transfers/TransferList.h"
#include "transfers/UploadManager.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

namespace quorvel {

// What the rows of every transfer list have in common: their roles and the row-based remove
// of a delegate.
class TransferListModelBase : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1, // the task's UUID as text, without braces
        FilenameRole,
        ProgressRole,
        TransferredBytesRole, // named "downloadedBytes" or "uploadedBytes"
        // "pending", "downloading" or "uploading", "completed", "failed", "cancelled", and for
        // uploads "skipped"
        StatusRole,
        StatusMessageRole,  // the failure's message; empty otherwise
        DestinationUrlRole, // downloads only
        IsRunningRole,      // a download downloading; an upload pending or uploading
        TotalBytesRole,     // the announced length or the file's size, -1 until known
        BytesPerSecondRole, // the smoothed rate, 0 until known
        CanCancelRole,      // waiting or running
    };
    Q_ENUM(Role)

    // The row's task leaves the manager's list.
    Q_INVOKABLE void removeAt(int row);

protected:
    TransferListModelBase(TransferList *manager, QObject *parent);
    TransferList *manager() const { return m_manager; }

private:
    QPointer<TransferList> m_manager;
};

// A transfer list for views, one row per task in the manager's order. It keeps its own copy of
// the rows and follows the manager's row signals, so every change reaches views as an
// insertion, a removal or a dataChanged of only the roles that changed, never as a reset; the
// copy also keeps the rows readable while the manager is being destroyed.
template <typename Manager> class TransferListModel final : public TransferListModelBase {
public:
    using Task = typename Manager::Task;
    using Phase = typename Manager::Phase;

    explicit TransferListModel(Manager *manager, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    static QString statusText(Phase phase);

private:
    void added(int row);
    void changed(int row);
    void removed(int row);
    const QList<Task> &tasks() const { return static_cast<Manager *>(manager())->tasks(); }

    QList<Task> m_rows;
};

extern template class TransferListModel<DownloadManager>;
extern template class TransferListModel<UploadManager>;

using DownloadListModel = TransferListModel<DownloadManager>;
using UploadListModel = TransferListModel<UploadManager>;

} // namespace quorvel

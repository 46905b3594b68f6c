// SPDX-License-Identifier: Apache-2.0
#include "transfers/UploadListModel.h"

#include "transfers/UploadManager.h"

using namespace Qt::StringLiterals;

namespace quorvel {

// Mirrors the manager's upload list in m_rows and translates its signals into Qt model
// notifications. The constructor copies the current list and connects the three row signals, after
// which onAppended, onUpdated and onRemoved keep the copy in step, row for row. Views read only
// the copy through data, while removeUploadAt goes the other way and asks the manager, whose
// signal then removes the row here. If the manager is destroyed the rows are cleared, and with a
// null manager the model stays empty.
UploadListModel::UploadListModel(UploadManager *manager, QObject *parent)
    : QAbstractListModel(parent)
    , m_manager(manager) {
    if (!manager)
        return;
    m_rows = manager->uploads();
    connect(manager, &UploadManager::uploadAppended, this, &UploadListModel::onAppended);
    connect(manager, &UploadManager::uploadUpdated, this, &UploadListModel::onUpdated);
    connect(manager, &UploadManager::uploadRemoved, this, &UploadListModel::onRemoved);
    connect(manager, &QObject::destroyed, this, [this] {
        // With no rows the last index would be -1, which is not a valid range for beginRemoveRows.
        if (m_rows.isEmpty())
            return;
        beginRemoveRows({}, 0, int(m_rows.size() - 1));
        m_rows.clear();
        endRemoveRows();
    });
}

int UploadListModel::rowCount(const QModelIndex &parent) const {
    // The list is flat, so a valid parent, which is itself a row, has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString UploadListModel::statusText(UploadPhase phase) {
    switch (phase) {
    case UploadPhase::pending:
        return u"pending"_s;
    case UploadPhase::uploading:
        return u"uploading"_s;
    case UploadPhase::completed:
        return u"completed"_s;
    case UploadPhase::failed:
        return u"failed"_s;
    case UploadPhase::cancelled:
        return u"cancelled"_s;
    case UploadPhase::skipped:
        return u"skipped"_s;
    }
    return {};
}

QVariant UploadListModel::data(const QModelIndex &index, int role) const {
    // Rejects invalid indexes, those of another model and rows out of range, so at() below finds
    // its row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const UploadTask &task = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return task.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case FilenameRole:
        return task.filename;
    case ProgressRole:
        return task.progress;
    case StatusRole:
        return statusText(task.status.phase);
    case StatusMessageRole:
        return task.status.message;
    case IsRunningRole:
        return task.status.is(UploadPhase::pending) || task.status.is(UploadPhase::uploading);
    case UploadedBytesRole:
        return task.uploadedBytes;
    case TotalBytesRole:
        return task.totalBytes;
    case BytesPerSecondRole:
        return task.bytesPerSecond;
    case CanCancelRole:
        return !isFinal(task.status.phase);
    default:
        return {};
    }
}

QHash<int, QByteArray> UploadListModel::roleNames() const {
    return {{IdRole, "id"},
            {FilenameRole, "filename"},
            {ProgressRole, "progress"},
            {StatusRole, "status"},
            {StatusMessageRole, "statusMessage"},
            {IsRunningRole, "isRunning"},
            {UploadedBytesRole, "uploadedBytes"},
            {TotalBytesRole, "totalBytes"},
            {BytesPerSecondRole, "bytesPerSecond"},
            {CanCancelRole, "canCancel"}};
}

void UploadListModel::removeUploadAt(int row) {
    // The task is passed on by id, and m_rows is not touched here.
    if (m_manager && row >= 0 && row < m_rows.size())
        m_manager->removeUpload(m_rows.at(row).id);
}

void UploadListModel::onAppended(int row) {
    beginInsertRows({}, row, row);
    // Reads the manager's list at the same row, so the task must already be in it when the signal
    // arrives.
    m_rows.insert(row, m_manager->uploads().at(row));
    endInsertRows();
}

void UploadListModel::onUpdated(int row) {
    const UploadTask now = m_manager->uploads().at(row);
    // Stores the new task and keeps the old one for the comparison. The id and filename are not
    // compared, so a change to those alone would notify nobody.
    const UploadTask before = std::exchange(m_rows[row], now);
    QList<int> roles;
    if (before.progress != now.progress)
        roles << ProgressRole;
    if (before.status.phase != now.status.phase)
        roles << StatusRole << IsRunningRole << CanCancelRole;
    if (before.uploadedBytes != now.uploadedBytes)
        roles << UploadedBytesRole;
    if (before.totalBytes != now.totalBytes)
        roles << TotalBytesRole;
    if (before.bytesPerSecond != now.bytesPerSecond)
        roles << BytesPerSecondRole;
    if (before.status.message != now.status.message)
        roles << StatusMessageRole;
    // An empty role list in dataChanged means that every role changed, so an update without
    // differences must not emit it.
    if (roles.isEmpty())
        return;
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, roles);
}

void UploadListModel::onRemoved(int row) {
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

} // namespace quorvel

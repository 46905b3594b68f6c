// SPDX-License-Identifier: Apache-2.0
#include "transfers/DownloadListModel.h"

#include "transfers/DownloadManager.h"

using namespace Qt::StringLiterals;

namespace quorvel {

namespace {

// Serves the manager's downloads to views out of a copy, m_rows. The constructor takes over the
// current list and connects the manager's signals to insert(), change() and remove(), which repeat
// each edit at the same row number. Since insert() and change() read the task back from
// downloads(), each signal must arrive when the manager's list already holds that edit and no
// later one. changedRoles() compares the copy with the new task, so that dataChanged names just
// the roles affected.
QList<int> changedRoles(const DownloadTask &before, const DownloadTask &after) {
    QList<int> roles;
    if (before.id != after.id)
        roles << DownloadListModel::IdRole;
    if (before.filename != after.filename)
        roles << DownloadListModel::FilenameRole << Qt::DisplayRole;
    if (before.progress != after.progress)
        roles << DownloadListModel::ProgressRole;
    if (before.downloadedBytes != after.downloadedBytes)
        roles << DownloadListModel::DownloadedBytesRole;
    // Three roles are computed from the phase in data(), so they change together; a new role
    // derived from the phase belongs here too.
    if (before.status.phase != after.status.phase)
        roles << DownloadListModel::StatusRole << DownloadListModel::IsRunningRole
              << DownloadListModel::CanCancelRole;
    if (before.totalBytes != after.totalBytes)
        roles << DownloadListModel::TotalBytesRole;
    if (before.bytesPerSecond != after.bytesPerSecond)
        roles << DownloadListModel::BytesPerSecondRole;
    if (before.status.message != after.status.message)
        roles << DownloadListModel::StatusMessageRole;
    if (before.destinationURL != after.destinationURL)
        roles << DownloadListModel::DestinationUrlRole;
    return roles;
}

} // namespace

DownloadListModel::DownloadListModel(DownloadManager *manager, QObject *parent)
    : QAbstractListModel(parent)
    , m_manager(manager) {
    // Without a manager the model stays empty for good, and no slot that reads m_manager is ever
    // connected.
    if (!manager)
        return;
    m_rows = manager->downloads();
    connect(manager, &DownloadManager::downloadAdded, this, &DownloadListModel::insert);
    connect(manager, &DownloadManager::downloadChanged, this, &DownloadListModel::change);
    connect(manager, &DownloadManager::downloadRemoved, this, &DownloadListModel::remove);
    // destroyed comes from the QObject destructor, when the DownloadManager part is already gone,
    // so this touches only m_rows.
    connect(manager, &QObject::destroyed, this, [this] {
        // An empty list would announce the range 0 to -1, which is not a valid removal.
        if (m_rows.isEmpty())
            return;
        beginRemoveRows({}, 0, int(m_rows.size()) - 1);
        m_rows.clear();
        endRemoveRows();
    });
}

int DownloadListModel::rowCount(const QModelIndex &parent) const {
    // The list is flat, so a row has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DownloadListModel::data(const QModelIndex &index, int role) const {
    // Rejects an invalid index, one from another model and a row out of range, so the at() below
    // stays within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DownloadTask &task = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case FilenameRole:
        return task.filename;
    case IdRole:
        return task.id.toString(QUuid::WithoutBraces);
    case ProgressRole:
        return task.progress;
    case DownloadedBytesRole:
        return task.downloadedBytes;
    case StatusRole:
        return statusText(task.status.phase);
    case StatusMessageRole:
        return task.status.message;
    case DestinationUrlRole:
        return task.destinationURL;
    case IsRunningRole:
        return task.status.is(DownloadPhase::downloading);
    case TotalBytesRole:
        return task.totalBytes;
    case BytesPerSecondRole:
        return task.bytesPerSecond;
    case CanCancelRole:
        // Also true for a pending task, where IsRunningRole is false.
        return !isFinal(task.status.phase);
    default:
        return {};
    }
}

QHash<int, QByteArray> DownloadListModel::roleNames() const {
    return {
        {Qt::DisplayRole, "display"},
        {IdRole, "id"},
        {FilenameRole, "filename"},
        {ProgressRole, "progress"},
        {DownloadedBytesRole, "downloadedBytes"},
        {StatusRole, "status"},
        {StatusMessageRole, "statusMessage"},
        {DestinationUrlRole, "destinationURL"},
        {IsRunningRole, "isRunning"},
        {TotalBytesRole, "totalBytes"},
        {BytesPerSecondRole, "bytesPerSecond"},
        {CanCancelRole, "canCancel"},
    };
}

QString DownloadListModel::statusText(DownloadPhase phase) {
    switch (phase) {
    case DownloadPhase::pending:
        return u"pending"_s;
    case DownloadPhase::downloading:
        return u"downloading"_s;
    case DownloadPhase::completed:
        return u"completed"_s;
    case DownloadPhase::failed:
        return u"failed"_s;
    case DownloadPhase::cancelled:
        return u"cancelled"_s;
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

void DownloadListModel::insert(int row) {
    // Views must hear of the new row before m_rows grows, and the end call must follow the edit.
    beginInsertRows({}, row, row);
    m_rows.insert(row, m_manager->downloads().at(row));
    endInsertRows();
}

void DownloadListModel::change(int row) {
    const DownloadTask &now = m_manager->downloads().at(row);
    // The roles have to be worked out before the old copy is overwritten on the next line.
    const QList<int> roles = changedRoles(m_rows.at(row), now);
    m_rows[row] = now;
    // An empty role list in dataChanged means that every role may have changed, so an update
    // without differences is not announced.
    if (!roles.isEmpty())
        Q_EMIT dataChanged(index(row), index(row), roles);
}

void DownloadListModel::remove(int row) {
    beginRemoveRows({}, row, row);
    // Uses only the copy, since the task need not be in the manager's list any more.
    m_rows.removeAt(row);
    endRemoveRows();
}

} // namespace quorvel

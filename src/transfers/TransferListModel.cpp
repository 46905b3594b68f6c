// SPDX-License-Identifier: Apache-2.0
#include "transfers/TransferListModel.h"

#include <array>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace quorvel {

namespace {

// Mirrors a manager's tasks as a Qt list model, with one template serving downloads and uploads.
// The constructor copies the tasks, and from then on the manager's row signals drive added(),
// changed() and removed(), which each alter one row of the copy and tell the views. data() reads
// that copy and not the manager. The handlers look up the signalled row in the manager's current
// list, so each signal must be handled before the list changes again.
template <typename Task> constexpr bool kIsDownload = std::is_same_v<Task, DownloadTask>;

// Each in the order of the phases.
constexpr std::array<QStringView, 5> kDownloadStatus{u"pending", u"downloading", u"completed",
                                                     u"failed", u"cancelled"};
constexpr std::array<QStringView, 6> kUploadStatus{u"pending", u"uploading", u"completed",
                                                   u"failed",  u"cancelled", u"skipped"};
// statusText() uses the phase's number as an index, so a phase inserted before the last one stops
// the build until it has a text. One added after the phase named here would get an empty text
// instead.
static_assert(kDownloadStatus.size() == size_t(DownloadPhase::cancelled) + 1);
static_assert(kUploadStatus.size() == size_t(UploadPhase::skipped) + 1);

// These overloads give the template one name for a count that the two task types store under
// different names.
qint64 transferredBytes(const DownloadTask &task) {
    return task.downloadedBytes;
}
qint64 transferredBytes(const UploadTask &task) {
    return task.uploadedBytes;
}

// An upload waiting for its turn counts as running already; a download does once it streams.
bool isRunning(const DownloadTask &task) {
    return task.status.is(DownloadPhase::downloading);
}
bool isRunning(const UploadTask &task) {
    return task.status.is(UploadPhase::pending) || task.status.is(UploadPhase::uploading);
}

// Every task field that data() reads has to be compared here: changed() emits nothing for an empty
// list, so views would keep showing the old value of a field left out.
template <typename Task> QList<int> changedRoles(const Task &before, const Task &after) {
    using M = TransferListModelBase;
    QList<int> roles;
    if (before.id != after.id)
        roles << M::IdRole;
    if (before.filename != after.filename)
        roles << M::FilenameRole << Qt::DisplayRole;
    if (before.progress != after.progress)
        roles << M::ProgressRole;
    if (transferredBytes(before) != transferredBytes(after))
        roles << M::TransferredBytesRole;
    // The last two roles are computed from the phase and are reported with it even when their
    // value stays the same, as isRunning does when an upload goes from pending to uploading.
    if (before.status.phase != after.status.phase)
        roles << M::StatusRole << M::IsRunningRole << M::CanCancelRole;
    if (before.totalBytes != after.totalBytes)
        roles << M::TotalBytesRole;
    if (before.bytesPerSecond != after.bytesPerSecond)
        roles << M::BytesPerSecondRole;
    if (before.status.message != after.status.message)
        roles << M::StatusMessageRole;
    // Discarded at compile time for uploads, so UploadTask needs no such field.
    if constexpr (kIsDownload<Task>) {
        if (before.destinationURL != after.destinationURL)
            roles << M::DestinationUrlRole;
    }
    return roles;
}

} // namespace

TransferListModelBase::TransferListModelBase(TransferList *manager, QObject *parent)
    : QAbstractListModel(parent)
    , m_manager(manager) {}

void TransferListModelBase::removeAt(int row) {
    if (!m_manager || row < 0 || row >= rowCount())
        return;
    // The row is resolved to an id through the model's own copy. The copy loses the row only when
    // the manager's taskRemoved signal reaches removed().
    m_manager->removeTask(QUuid::fromString(index(row).data(IdRole).toString()));
}

template <typename Manager>
TransferListModel<Manager>::TransferListModel(Manager *manager, QObject *parent)
    : TransferListModelBase(manager, parent) {
    // Without a manager the model stays empty, and with no signals connected tasks() is not called
    // on a null pointer.
    if (!manager)
        return;
    m_rows = manager->tasks();
    connect(manager, &TransferList::taskAdded, this, &TransferListModel::added);
    connect(manager, &TransferList::taskChanged, this, &TransferListModel::changed);
    connect(manager, &TransferList::taskRemoved, this, &TransferListModel::removed);
    // The signal comes from the QObject destructor, when the manager's own task list is already
    // gone, so the handler touches m_rows alone.
    connect(manager, &QObject::destroyed, this, [this] {
        if (m_rows.isEmpty())
            return;
        // The last row is inclusive: three rows are removed as 0 to 2. An empty list would give
        // -1, hence the early return.
        beginRemoveRows({}, 0, int(m_rows.size()) - 1);
        m_rows.clear();
        endRemoveRows();
    });
}

template <typename Manager>
int TransferListModel<Manager>::rowCount(const QModelIndex &parent) const {
    // A flat list has to report no children under a valid index, or tree-aware views would see the
    // whole list again below each row.
    return parent.isValid() ? 0 : int(m_rows.size());
}

template <typename Manager>
QVariant TransferListModel<Manager>::data(const QModelIndex &index, int role) const {
    // This also rejects an index of another model or a row out of range, which at() below relies
    // on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Task &task = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case FilenameRole:
        return task.filename;
    case IdRole:
        return task.id.toString(QUuid::WithoutBraces);
    case ProgressRole:
        return task.progress;
    case TransferredBytesRole:
        return transferredBytes(task);
    case StatusRole:
        return statusText(task.status.phase);
    case StatusMessageRole:
        return task.status.message;
    case DestinationUrlRole:
        if constexpr (kIsDownload<Task>)
            return task.destinationURL;
        return {};
    case IsRunningRole:
        return isRunning(task);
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

template <typename Manager> QHash<int, QByteArray> TransferListModel<Manager>::roleNames() const {
    QHash<int, QByteArray> names{
        {Qt::DisplayRole, "display"},
        {IdRole, "id"},
        {FilenameRole, "filename"},
        {ProgressRole, "progress"},
        {TransferredBytesRole, kIsDownload<Task> ? "downloadedBytes" : "uploadedBytes"},
        {StatusRole, "status"},
        {StatusMessageRole, "statusMessage"},
        {IsRunningRole, "isRunning"},
        {TotalBytesRole, "totalBytes"},
        {BytesPerSecondRole, "bytesPerSecond"},
        {CanCancelRole, "canCancel"},
    };
    // Uploads do not announce this role, and data() returns an empty value for it.
    if constexpr (kIsDownload<Task>)
        names.insert(DestinationUrlRole, "destinationURL");
    return names;
}

template <typename Manager> QString TransferListModel<Manager>::statusText(Phase phase) {
    // A negative value turns into a huge one in this cast, so the single size test catches both
    // ends and gives an empty string.
    const auto at = size_t(phase);
    if constexpr (kIsDownload<Task>)
        return at < kDownloadStatus.size() ? kDownloadStatus.at(at).toString() : QString();
    else
        return at < kUploadStatus.size() ? kUploadStatus.at(at).toString() : QString();
}

template <typename Manager> void TransferListModel<Manager>::added(int row) {
    beginInsertRows({}, row, row);
    // The signal follows the change, so the manager's list already holds the new task at this row.
    m_rows.insert(row, tasks().at(row));
    endInsertRows();
}

template <typename Manager> void TransferListModel<Manager>::changed(int row) {
    const Task &now = tasks().at(row);
    // The comparison needs the old row, so it comes before the overwrite; the overwrite comes
    // before dataChanged because views read the new values back through data().
    const QList<int> roles = changedRoles(m_rows.at(row), now);
    m_rows[row] = now;
    if (!roles.isEmpty())
        Q_EMIT dataChanged(index(row), index(row), roles);
}

template <typename Manager> void TransferListModel<Manager>::removed(int row) {
    // Only the row number is used, since the task has already left the manager's list.
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

// The member bodies are in this source file and the header declares these instantiations extern,
// so a model for another manager type needs its own line here.
template class TransferListModel<DownloadManager>;
template class TransferListModel<UploadManager>;

} // namespace quorvel

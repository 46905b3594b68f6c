// SPDX-License-Identifier: Apache-2.0
#include "TransferRows.h"

#include "model/DisplayText.h"
#include "transfers/TransferListModel.h"
#include "transfers/TransferText.h"

#include <QCoreApplication>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace quorvel::transfers {

// Turns each transfer's status text into what a QML row draws, on top of a source model whose own
// roles pass through unchanged. setManager() asks the manager for that model and installs it;
// data() answers roles below SymbolRole from the source and works out the rest from the status
// string, with runningStatus() giving the word that means "running" for this direction. The
// constructor listens to the proxy's own signals, not the source's, so these connections outlast a
// change of source and keep the count and m_hasActive current.
TransferRows::TransferRows(QObject *parent)
    : QIdentityProxyModel(parent) {
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(this, signal, this, [this] {
            emit countChanged();
            refreshActive();
        });
    }
    connect(this, &QAbstractItemModel::modelReset, this, [this] {
        emit countChanged();
        refreshActive();
    });
    connect(this, &QAbstractItemModel::dataChanged, this, &TransferRows::refreshActive);
}

void TransferRows::setManager(TransferList *manager) {
    if (m_manager == manager)
        return;
    // Set before setSourceModel(), because the reset that call causes runs refreshActive(), which
    // needs the running word of the new manager's direction. A null manager leaves the proxy
    // without a source, and so without rows.
    m_manager = manager;
    QAbstractItemModel *old = sourceModel();
    QAbstractItemModel *source = manager ? manager->createListModel(this) : nullptr;
    setSourceModel(source);
    if (source) {
        // A status change changes what the row shows; views listen for the roles named.
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                    // The base class already forwards the source's signal with the source's roles;
                    // this second one adds the roles worked out here. refreshActive() runs for
                    // both and finds nothing new the second time.
                    emit dataChanged(mapFromSource(topLeft), mapFromSource(bottomRight),
                                     {SymbolRole, TintRole, StatusLabelRole, ShowsProgressRole});
                });
    }
    // The old model goes only after the proxy has let go of it, and only if this object is its
    // parent.
    if (old && old->parent() == this)
        old->deleteLater();
    emit managerChanged();
}

// False without a manager, so runningStatus() then says "downloading".
bool TransferRows::isUpload() const {
    return m_manager && m_manager->direction() == TransferList::Direction::Upload;
}

QString TransferRows::runningStatus() const {
    return isUpload() ? u"uploading"_s : u"downloading"_s;
}

QString TransferRows::status(const QModelIndex &source) const {
    return source.data(TransferListModelBase::StatusRole).toString();
}

QString TransferRows::runningLabel(const QModelIndex &source) const {
    const qint64 total = source.data(TransferListModelBase::TotalBytesRole).toLongLong();
    // Until an upload's size is known, the plain line; a download may never announce one.
    if (isUpload() && total < 0)
        return QCoreApplication::translate("TransferRows", "Uploading\u2026");
    // A negative total gets this far only for a download.
    return transferProgressText(
        source.data(TransferListModelBase::TransferredBytesRole).toLongLong(), total,
        source.data(TransferListModelBase::BytesPerSecondRole).toDouble());
}

QVariant TransferRows::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || !sourceModel())
        return {};
    const QModelIndex source = mapToSource(index);
    // The source's roles must stay numbered below SymbolRole (Qt::UserRole + 100); a higher one
    // would never be asked of the source.
    if (role < SymbolRole)
        return sourceModel()->data(source, role);
    const QString st = status(source);
    // Only the word for this list's own direction counts: in an upload list, "downloading" is
    // treated like an unknown status.
    const bool running = st == runningStatus();
    switch (role) {
    case SymbolRole:
        if (st == u"pending")
            return u"clock.fill"_s;
        if (running)
            return isUpload() ? u"arrow.up.circle.fill"_s : u"arrow.down.circle.fill"_s;
        if (st == u"completed")
            return u"checkmark.circle.fill"_s;
        if (st == u"cancelled")
            return u"xmark.circle.fill"_s;
        if (st == u"skipped")
            return u"forward.end.circle.fill"_s;
        // A status not matched above ends here, and likewise at the red tint and the source's
        // status message, so a newly added status looks like a failure until each of the three
        // cases names it.
        return u"exclamationmark.circle.fill"_s;
    case TintRole:
        if (st == u"pending" || st == u"cancelled" || st == u"skipped")
            return u"secondary"_s;
        if (running)
            return u"blue"_s;
        if (st == u"completed")
            return u"green"_s;
        return u"red"_s;
    case StatusLabelRole:
        if (st == u"pending")
            return QCoreApplication::translate("TransferRows", "Waiting");
        if (st == u"completed")
            return QCoreApplication::translate("TransferRows", "Completed");
        if (st == u"cancelled")
            return QCoreApplication::translate("TransferRows", "Cancelled");
        if (st == u"skipped")
            return QCoreApplication::translate("TransferRows", "Skipped");
        if (running)
            return runningLabel(source);
        return source.data(TransferListModelBase::StatusMessageRole).toString();
    case ShowsProgressRole:
        // Until a download's first bytes arrive the line alone says that something happens.
        return running &&
               (isUpload() || source.data(TransferListModelBase::ProgressRole).toDouble() > 0);
    default:
        return {};
    }
}

QHash<int, QByteArray> TransferRows::roleNames() const {
    QHash<int, QByteArray> names =
        sourceModel() ? sourceModel()->roleNames() : QHash<int, QByteArray>{};
    names.insert(SymbolRole, "symbol");
    names.insert(TintRole, "tint");
    names.insert(StatusLabelRole, "statusLabel");
    names.insert(ShowsProgressRole, "showsProgress");
    return names;
}

// A null id means that there is no such row. remove() and cancel() test for it, so a row number
// past the end does nothing; an outdated number still in range acts on whichever task stands there
// now.
QUuid TransferRows::idAt(int row) const {
    if (row < 0 || row >= rowCount() || !sourceModel())
        return {};
    return QUuid::fromString(
        mapToSource(index(row, 0)).data(TransferListModelBase::IdRole).toString());
}

void TransferRows::remove(int row) {
    if (const QUuid id = idAt(row); m_manager && !id.isNull())
        m_manager->removeTask(id);
}

void TransferRows::cancel(int row) {
    if (const QUuid id = idAt(row); m_manager && !id.isNull())
        m_manager->cancelTask(id);
}

void TransferRows::clear() {
    if (m_manager)
        m_manager->clearTasks();
}

// Stops at the first running row: with pending, uploading and completed in an upload list it reads
// two rows. With nothing running it reads the whole list at every insertion, removal, reset or
// data change.
void TransferRows::refreshActive() {
    bool active = false;
    for (int row = 0; row < rowCount() && !active; ++row)
        active = status(mapToSource(index(row, 0))) == runningStatus();
    if (active == m_hasActive)
        return;
    m_hasActive = active;
    emit hasActiveChanged();
}

} // namespace quorvel::transfers

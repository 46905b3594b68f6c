// SPDX-License-Identifier: Apache-2.0
#include "TransferRows.h"

#include "model/DisplayText.h"
#include "transfers/DownloadListModel.h"
#include "transfers/DownloadManager.h"
#include "transfers/TransferText.h"
#include "transfers/UploadListModel.h"
#include "transfers/UploadManager.h"

#include <QCoreApplication>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace quorvel::transfers {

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

void TransferRows::follow(QAbstractItemModel *source) {
    QAbstractItemModel *old = sourceModel();
    setSourceModel(source);
    if (source) {
        // A status change changes what the row shows; views listen for the roles named.
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                    emit dataChanged(mapFromSource(topLeft), mapFromSource(bottomRight),
                                     {SymbolRole, TintRole, StatusLabelRole, ShowsProgressRole});
                });
    }
    if (old && old->parent() == this)
        old->deleteLater();
}

QString TransferRows::status(const QModelIndex &source) const {
    // The list models of both managers name the status role alike.
    return source.data(sourceModel()->roleNames().key("status")).toString();
}

QVariant TransferRows::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || !sourceModel())
        return {};
    const QModelIndex source = mapToSource(index);
    if (role < SymbolRole)
        return sourceModel()->data(source, role);
    const QString st = status(source);
    const bool running = st == runningStatus();
    switch (role) {
    case SymbolRole:
        if (st == u"pending")
            return u"clock.fill"_s;
        if (running)
            return runningStatus() == u"downloading" ? u"arrow.down.circle.fill"_s
                                                     : u"arrow.up.circle.fill"_s;
        if (st == u"completed")
            return u"checkmark.circle.fill"_s;
        if (st == u"cancelled")
            return u"xmark.circle.fill"_s;
        if (st == u"skipped")
            return u"forward.end.circle.fill"_s;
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
            return statusLabel(source);
        return source.data(sourceModel()->roleNames().key("statusMessage")).toString();
    case ShowsProgressRole:
        return running && showsProgress(source);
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

void TransferRows::remove(int row) {
    if (row < 0 || row >= rowCount() || !sourceModel())
        return;
    const QModelIndex source = mapToSource(index(row, 0));
    const QUuid id =
        QUuid::fromString(source.data(sourceModel()->roleNames().key("id")).toString());
    if (!id.isNull())
        removeTask(id);
}

void TransferRows::cancel(int row) {
    if (row < 0 || row >= rowCount() || !sourceModel())
        return;
    const QModelIndex source = mapToSource(index(row, 0));
    const QUuid id =
        QUuid::fromString(source.data(sourceModel()->roleNames().key("id")).toString());
    if (!id.isNull())
        cancelTask(id);
}

void TransferRows::clear() {
    clearTasks();
}

void TransferRows::refreshActive() {
    bool active = false;
    for (int row = 0; row < rowCount() && !active; ++row)
        active = status(mapToSource(index(row, 0))) == runningStatus();
    if (active == m_hasActive)
        return;
    m_hasActive = active;
    emit hasActiveChanged();
}

void DownloadRows::setDownloadManager(DownloadManager *manager) {
    if (m_manager == manager)
        return;
    m_manager = manager;
    follow(manager ? new DownloadListModel(manager, this) : nullptr);
    emit downloadManagerChanged();
}

QString DownloadRows::runningStatus() const {
    return u"downloading"_s;
}

void DownloadRows::removeTask(const QUuid &id) {
    if (m_manager)
        m_manager->removeDownload(id);
}

void DownloadRows::cancelTask(const QUuid &id) {
    if (m_manager)
        m_manager->cancelDownload(id);
}

void DownloadRows::clearTasks() {
    if (m_manager)
        m_manager->clearDownloads();
}

QString DownloadRows::statusLabel(const QModelIndex &source) const {
    return transferProgressText(source.data(DownloadListModel::DownloadedBytesRole).toLongLong(),
                                source.data(DownloadListModel::TotalBytesRole).toLongLong(),
                                source.data(DownloadListModel::BytesPerSecondRole).toDouble());
}

bool DownloadRows::showsProgress(const QModelIndex &source) const {
    // Until the first bytes arrive the line alone says that something is happening.
    return source.data(DownloadListModel::ProgressRole).toDouble() > 0;
}

void UploadRows::setUploadManager(UploadManager *manager) {
    if (m_manager == manager)
        return;
    m_manager = manager;
    follow(manager ? new UploadListModel(manager, this) : nullptr);
    emit uploadManagerChanged();
}

QString UploadRows::runningStatus() const {
    return u"uploading"_s;
}

void UploadRows::removeTask(const QUuid &id) {
    if (m_manager)
        m_manager->removeUpload(id);
}

void UploadRows::cancelTask(const QUuid &id) {
    if (m_manager)
        m_manager->cancelUpload(id);
}

void UploadRows::clearTasks() {
    if (m_manager)
        m_manager->clearUploads();
}

QString UploadRows::statusLabel(const QModelIndex &source) const {
    const qint64 total = source.data(UploadListModel::TotalBytesRole).toLongLong();
    // Until the size is known, the plain line.
    if (total < 0)
        return QCoreApplication::translate("TransferRows", "Uploading\u2026");
    return transferProgressText(source.data(UploadListModel::UploadedBytesRole).toLongLong(), total,
                                source.data(UploadListModel::BytesPerSecondRole).toDouble());
}

bool UploadRows::showsProgress(const QModelIndex &) const {
    return true;
}

} // namespace quorvel::transfers

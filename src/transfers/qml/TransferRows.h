// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "transfers/TransferList.h"

#include <QIdentityProxyModel>
#include <QPointer>
#include <QtQml/qqml.h>

namespace quorvel::transfers {

// A transfer list as the panels draw it: the manager's rows with what each row shows by its
// status (symbol, tint, the line under the name, whether a bar is drawn), whether a transfer
// is running (the button's badge), and the panel's edits. Downloads and uploads alike; the
// manager says which way its files go.
class TransferRows : public QIdentityProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::TransferList *manager READ manager WRITE setManager NOTIFY managerChanged)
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

    TransferList *manager() const { return m_manager; }
    void setManager(TransferList *manager);
    int count() const { return rowCount(); }
    bool hasActive() const { return m_hasActive; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The task of this row leaves the list; its transfer goes on.
    Q_INVOKABLE void remove(int row);
    // Every task that is not running leaves the list.
    Q_INVOKABLE void clear();
    // Stops the row's transfer, waiting or running; the row stays, as cancelled.
    Q_INVOKABLE void cancel(int row);

signals:
    void managerChanged();
    void countChanged();
    void hasActiveChanged();

private:
    bool isUpload() const;
    // The status text of a running task ("downloading" or "uploading").
    QString runningStatus() const;
    QString status(const QModelIndex &source) const;
    QString runningLabel(const QModelIndex &source) const;
    QUuid idAt(int row) const;
    void refreshActive();

    QPointer<TransferList> m_manager;
    bool m_hasActive = false;
};

} // namespace quorvel::transfers

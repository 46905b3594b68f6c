// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/DirectoryNode.h"

#include <QAbstractListModel>

#include <optional>

namespace quorvel {

// The folder tree flattened into rows in drawing order, each with its depth and folder path, so
// that a list view draws only the rows in sight however large the drive's tree is.
class FolderTreeModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, PathRole, DepthRole, HasSubfoldersRole };
    Q_ENUM(Role)

    struct Row {
        QString name;
        QString path;
        int depth = 0;
        bool hasSubfolders = false;

        friend bool operator==(const Row &, const Row &) = default;
    };

    explicit FolderTreeModel(QObject *parent = nullptr);

    void setTree(const std::optional<DirectoryNode> &root);
    const QList<Row> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static QList<Row> flatten(const DirectoryNode &root);

signals:
    void countChanged();

private:
    QList<Row> m_rows;
};

} // namespace quorvel

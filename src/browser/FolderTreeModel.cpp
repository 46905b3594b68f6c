// SPDX-License-Identifier: Apache-2.0
#include "browser/FolderTreeModel.h"

#include "browser/FolderPaths.h"

#include <QStack>

namespace quorvel {

// Turns a folder tree into a flat list of rows for a view and signals how that list changed.
// setTree has flatten walk the tree into fresh rows and compares them with m_rows, the state that
// rowCount and data read. An equal list signals nothing, one of equal length signals only the rows
// that differ, and any other length resets the model.
FolderTreeModel::FolderTreeModel(QObject *parent)
    : QAbstractListModel(parent) {}

QList<FolderTreeModel::Row> FolderTreeModel::flatten(const DirectoryNode &root) {
    // Depth-first in the order received, without recursion: a tree may be very deep.
    struct Pending {
        // Points into the caller's tree, which must stay alive and unchanged until the walk ends.
        const DirectoryNode *node;
        QString parentPath;
        int depth;
    };
    QList<Row> rows;
    QStack<Pending> stack;
    stack.push({&root, QString(), 0});
    while (!stack.isEmpty()) {
        const Pending item = stack.pop();
        const QString path = nodePath(item.parentPath, item.node->name);
        const bool hasSubfolders = item.node->subdirs && !item.node->subdirs->isEmpty();
        rows.append({item.node->name, path, item.depth, hasSubfolders});
        if (!hasSubfolders)
            continue;
        const auto &children = *item.node->subdirs;
        // Children go on in reverse because the stack gives back the last one pushed: with a and b
        // under the root, b is pushed first, a is popped next, and everything below a comes out
        // before b.
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            stack.push({&*it, path, item.depth + 1});
    }
    return rows;
}

void FolderTreeModel::setTree(const std::optional<DirectoryNode> &root) {
    QList<Row> rows = root ? flatten(*root) : QList<Row>();
    if (rows == m_rows)
        return;
    if (rows.size() == m_rows.size()) {
        // The usual reload after an operation: same shape, a few names changed.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows.at(i) == m_rows.at(i))
                continue;
            // The row is stored before the signal, since a view may call data() while handling it.
            m_rows[i] = rows.at(i);
            emit dataChanged(index(int(i)), index(int(i)));
        }
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    emit countChanged();
}

int FolderTreeModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FolderTreeModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case PathRole:
        return row.path;
    case DepthRole:
        return row.depth;
    case HasSubfoldersRole:
        return row.hasSubfolders;
    default:
        return {};
    }
}

QHash<int, QByteArray> FolderTreeModel::roleNames() const {
    return {{NameRole, "name"},
            {PathRole, "path"},
            {DepthRole, "depth"},
            {HasSubfoldersRole, "hasSubfolders"}};
}

} // namespace quorvel

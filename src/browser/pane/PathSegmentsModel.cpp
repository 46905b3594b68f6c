// SPDX-License-Identifier: Apache-2.0
#include "PathSegmentsModel.h"

namespace quorvel::filepane {

void PathSegmentsModel::setPath(const QString &path) {
    if (path == m_path)
        return;
    // A path has a handful of segments: a reset is cheaper to reason about than row moves.
    beginResetModel();
    m_path = path;
    m_segments = pathSegments(path);
    endResetModel();
    emit pathChanged();
}

int PathSegmentsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant PathSegmentsModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PathSegment &segment = m_segments.at(index.row());
    switch (role) {
    case NameRole:
    case Qt::DisplayRole:
        return segment.name;
    case PrefixRole:
        return segment.prefix;
    default:
        return {};
    }
}

QHash<int, QByteArray> PathSegmentsModel::roleNames() const {
    return {{NameRole, "name"}, {PrefixRole, "prefix"}};
}

} // namespace quorvel::filepane

// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "browser/FolderPaths.h"

#include <QAbstractListModel>
#include <QtQml/qqml.h>

namespace quorvel::filepane {

// The path bar's segments of a folder path, each with the folder that clicking it opens.
class PathSegmentsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(int count READ count NOTIFY pathChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, PrefixRole };

    using QAbstractListModel::QAbstractListModel;

    QString path() const { return m_path; }
    void setPath(const QString &path);
    int count() const { return int(m_segments.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void pathChanged();

private:
    QString m_path;
    QList<PathSegment> m_segments;
};

} // namespace quorvel::filepane

#pragma once

#include "browser/FilteredFilesModel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqml.h>

namespace quorvel::filepane {

// The list's click selection in the desktop manner: a click selects one row, Ctrl toggles a
// row, Shift selects the run from the last plainly or Ctrl-clicked row (the anchor), and
// Ctrl+Shift adds that run. The anchor is kept by name, so a re-sort does not move it.
class ListSelector : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::FilteredFilesModel *files READ files WRITE setFiles NOTIFY filesChanged)

public:
    using QObject::QObject;

    FilteredFilesModel *files() const { return m_files; }
    void setFiles(FilteredFilesModel *files);

    // The selection after a click on `row` with `modifiers` (Qt::KeyboardModifiers).
    Q_INVOKABLE QStringList click(const QStringList &selection, int row, int modifiers);

signals:
    void filesChanged();

private:
    int rowOf(const QString &filename) const;

    QPointer<FilteredFilesModel> m_files;
    QString m_anchor;
};

} // namespace quorvel::filepane

// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "browser/FilteredFilesModel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqml.h>

namespace quorvel::filepane {

// The list's and the grid's selection in the desktop manner. A click selects one row, Ctrl
// toggles a row, Shift selects the run from the last plainly or Ctrl-clicked row (the anchor),
// and Ctrl+Shift adds that run. The keys move the current entry the same way: a plain move
// selects the entry alone, Shift extends the run from the anchor, Ctrl moves without touching
// the selection (Ctrl+Space then toggles). The anchor and the current entry are kept by name,
// so a re-sort does not move them.
class ListSelector : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::FilteredFilesModel *files READ files WRITE setFiles NOTIFY filesChanged)
    // The row of the current entry in the displayed order, or -1.
    Q_PROPERTY(int current READ current NOTIFY currentChanged)
    Q_PROPERTY(QString currentName READ currentName NOTIFY currentChanged)
    Q_PROPERTY(bool currentIsFolder READ currentIsFolder NOTIFY currentChanged)

public:
    using QObject::QObject;

    FilteredFilesModel *files() const { return m_files; }
    void setFiles(FilteredFilesModel *files);

    int current() const;
    QString currentName() const { return current() < 0 ? QString() : m_current; }
    bool currentIsFolder() const;

    // The selection after a click on `row` with `modifiers` (Qt::KeyboardModifiers).
    Q_INVOKABLE QStringList click(const QStringList &selection, int row, int modifiers);

    // The row a move key (Qt::Key) leads to from the current entry in a view of `columns`
    // columns showing `pageRows` rows at a time; -1 when the key moves nothing there.
    Q_INVOKABLE int target(int key, int columns, int pageRows) const;
    // The selection after the current entry moved to `row` with `modifiers`.
    Q_INVOKABLE QStringList moveTo(const QStringList &selection, int row, int modifiers);
    // Ctrl+Space: the current entry in or out of the selection.
    Q_INVOKABLE QStringList toggleCurrent(const QStringList &selection);
    // Every displayed entry, in the displayed order.
    Q_INVOKABLE QStringList all() const;

signals:
    void filesChanged();
    void currentChanged();

private:
    int rowOf(const QString &filename) const;
    void setCurrent(const QString &filename);
    QStringList run(const QStringList &base, int from, int to) const;

    QPointer<FilteredFilesModel> m_files;
    QString m_anchor;
    QString m_current;
};

} // namespace quorvel::filepane

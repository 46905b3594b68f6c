// SPDX-License-Identifier: Apache-2.0
#include "ListSelector.h"

#include <QSet>

#include <algorithm>

namespace quorvel::filepane {

// Works out which names are selected after a click or key move over the rows of a
// FilteredFilesModel. The selection isn't stored here: a caller passes it in as a list of names
// and takes back the new one. What lasts between calls is two names, the anchor and the current
// entry, looked up again as rows when needed. For a key, target() finds the row and moveTo()
// applies it; a target of -1 makes moveTo() return the selection unchanged. Swapping the model
// forgets both names.
void ListSelector::setFiles(FilteredFilesModel *files) {
    if (files == m_files)
        return;
    // Without this, the former model's resets and row changes would go on raising currentChanged
    // here.
    if (m_files)
        disconnect(m_files, nullptr, this, nullptr);
    m_files = files;
    m_anchor.clear();
    m_current.clear();
    if (m_files) {
        // The current entry keeps its name; a new listing, a filter or a re-sort moves its row.
        connect(m_files, &QAbstractItemModel::modelReset, this, &ListSelector::currentChanged);
        connect(m_files, &QAbstractItemModel::layoutChanged, this, &ListSelector::currentChanged);
        connect(m_files, &QAbstractItemModel::rowsInserted, this, &ListSelector::currentChanged);
        connect(m_files, &QAbstractItemModel::rowsRemoved, this, &ListSelector::currentChanged);
    }
    emit filesChanged();
    emit currentChanged();
}

// Scans from the top for the first match, so a lookup can cost a full pass. A current name the
// filter has hidden gives -1 but stays stored, and resolves again once its row is back.
int ListSelector::rowOf(const QString &filename) const {
    if (!m_files || filename.isEmpty())
        return -1;
    for (int row = 0; row < m_files->count(); ++row) {
        if (m_files->at(row).filename == filename)
            return row;
    }
    return -1;
}

int ListSelector::current() const {
    return rowOf(m_current);
}

bool ListSelector::currentIsFolder() const {
    const int row = current();
    return row >= 0 && m_files->at(row).isfolder;
}

void ListSelector::setCurrent(const QString &filename) {
    if (filename == m_current)
        return;
    m_current = filename;
    emit currentChanged();
}

// Keeps base in its own order, then appends the missing names top to bottom, whichever end the run
// started from. With rows a, b, c and base {b}, a run from 2 to 0 gives b, a, c. Both rows must be
// valid; the callers check them first.
QStringList ListSelector::run(const QStringList &base, int from, int to) const {
    QStringList result = base;
    // A set, so that extending across a folder of 100,000 entries stays linear.
    QSet<QString> present(result.cbegin(), result.cend());
    for (int r = std::min(from, to); r <= std::max(from, to); ++r) {
        const QString &entry = m_files->at(r).filename;
        if (!present.contains(entry)) {
            present.insert(entry);
            result.append(entry);
        }
    }
    return result;
}

QStringList ListSelector::click(const QStringList &selection, int row, int modifiers) {
    if (!m_files || row < 0 || row >= m_files->count())
        return selection;
    const QString name = m_files->at(row).filename;
    const bool toggle = modifiers & Qt::ControlModifier;
    const bool extend = modifiers & Qt::ShiftModifier;
    setCurrent(name);

    if (extend) {
        const int anchorRow = rowOf(m_anchor);
        // With no anchor in view, the clicked row becomes the anchor and the run is that single
        // row.
        if (anchorRow < 0)
            m_anchor = name;
        return run(toggle ? selection : QStringList(), anchorRow < 0 ? row : anchorRow, row);
    }

    m_anchor = name;
    if (toggle) {
        QStringList result = selection;
        if (!result.removeOne(name))
            result.append(name);
        return result;
    }
    return {name};
}

int ListSelector::target(int key, int columns, int pageRows) const {
    if (!m_files || m_files->count() == 0)
        return -1;
    const int last = m_files->count() - 1;
    columns = std::max(1, columns);
    // 2 visible rows of 4 columns make a page of 8, so Page Down from row 3 of 10 entries aims at
    // 11 and stops at 9.
    const int page = std::max(1, pageRows) * columns;
    const int from = current();
    const auto clamp = [last](int row) { return std::clamp(row, 0, last); };
    // With no current entry, every move starts at the top (End at the bottom).
    if (from < 0) {
        switch (key) {
        case Qt::Key_End:
            return last;
        case Qt::Key_Left:
        case Qt::Key_Right:
            return columns > 1 ? 0 : -1;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return 0;
        default:
            return -1;
        }
    }
    switch (key) {
    case Qt::Key_Up:
        // In the grid's top row there is nothing above; the entry stays.
        return from - columns >= 0 ? from - columns : (columns > 1 ? from : 0);
    // With 10 entries in 4 columns, Down from 5 reaches 9, while from 7 it would need 11 and stays
    // at 7.
    case Qt::Key_Down:
        return from + columns <= last ? from + columns : (columns > 1 ? from : last);
    case Qt::Key_Left:
        return columns > 1 ? clamp(from - 1) : -1;
    case Qt::Key_Right:
        return columns > 1 ? clamp(from + 1) : -1;
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return last;
    case Qt::Key_PageUp:
        return clamp(from - page);
    case Qt::Key_PageDown:
        return clamp(from + page);
    default:
        return -1;
    }
}

QStringList ListSelector::moveTo(const QStringList &selection, int row, int modifiers) {
    if (!m_files || row < 0 || row >= m_files->count())
        return selection;
    const QString name = m_files->at(row).filename;
    // Read before setCurrent() replaces the name, since the first Shift move needs the old row as
    // its anchor.
    const int from = current();
    setCurrent(name);
    if (modifiers & Qt::ShiftModifier) {
        int anchorRow = rowOf(m_anchor);
        if (anchorRow < 0) {
            // The first Shift move anchors where the current entry was.
            anchorRow = from < 0 ? row : from;
            m_anchor = m_files->at(anchorRow).filename;
        }
        return run({}, anchorRow, row);
    }
    if (modifiers & Qt::ControlModifier)
        return selection;
    m_anchor = name;
    return {name};
}

QStringList ListSelector::toggleCurrent(const QStringList &selection) {
    const int row = current();
    if (row < 0)
        return selection;
    // The anchor moves here too, so a later Shift move or click runs from the toggled entry.
    m_anchor = m_current;
    QStringList result = selection;
    if (!result.removeOne(m_current))
        result.append(m_current);
    return result;
}

QStringList ListSelector::all() const {
    QStringList names;
    if (!m_files)
        return names;
    names.reserve(m_files->count());
    for (int row = 0; row < m_files->count(); ++row)
        names.append(m_files->at(row).filename);
    return names;
}

} // namespace quorvel::filepane

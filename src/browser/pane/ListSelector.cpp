#include "ListSelector.h"

#include <QSet>

#include <algorithm>

namespace quorvel::filepane {

void ListSelector::setFiles(FilteredFilesModel *files) {
    if (files == m_files)
        return;
    m_files = files;
    m_anchor.clear();
    emit filesChanged();
}

int ListSelector::rowOf(const QString &filename) const {
    for (int row = 0; row < m_files->count(); ++row) {
        if (m_files->at(row).filename == filename)
            return row;
    }
    return -1;
}

QStringList ListSelector::click(const QStringList &selection, int row, int modifiers) {
    if (!m_files || row < 0 || row >= m_files->count())
        return selection;
    const QString name = m_files->at(row).filename;
    const bool toggle = modifiers & Qt::ControlModifier;
    const bool extend = modifiers & Qt::ShiftModifier;

    if (extend) {
        const int anchorRow = m_anchor.isEmpty() ? -1 : rowOf(m_anchor);
        const int from = anchorRow < 0 ? row : std::min(anchorRow, row);
        const int to = anchorRow < 0 ? row : std::max(anchorRow, row);
        QStringList result = toggle ? selection : QStringList();
        // A set, so that Shift-clicking across a folder of 100,000 entries stays linear.
        QSet<QString> present(result.cbegin(), result.cend());
        for (int r = from; r <= to; ++r) {
            const QString &entry = m_files->at(r).filename;
            if (!present.contains(entry)) {
                present.insert(entry);
                result.append(entry);
            }
        }
        if (anchorRow < 0)
            m_anchor = name;
        return result;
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

} // namespace quorvel::filepane

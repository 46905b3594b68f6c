// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "browser/FileFilter.h"

#include <QAbstractListModel>

namespace quorvel {

// The file pane's displayed sequence as a list model: the controller's listing filtered by the
// search text and sorted by the sort choice. Rows are updated in place where the change is
// small; a sweeping change of search or sort over the same listing moves the rows in one layout
// change after trimming or extending them at the end; a new folder resets the model.
class FilteredFilesModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QList<quorvel::FileInfo> files READ files WRITE setFiles NOTIFY filesChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // Positions in allSortOptions() (Name, Size, Date), as the sort menu lists them.
    Q_PROPERTY(
        int sortOption READ sortOptionIndex WRITE setSortOptionIndex NOTIFY sortOptionChanged)
    // 0 ascending, 1 descending.
    Q_PROPERTY(int sortOrder READ sortOrderIndex WRITE setSortOrderIndex NOTIFY sortOrderChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The unfiltered listing is empty: the pane's empty-folder message follows this, not count.
    Q_PROPERTY(bool sourceIsEmpty READ sourceIsEmpty NOTIFY sourceIsEmptyChanged)

public:
    enum Role {
        FilenameRole = Qt::UserRole + 1,
        FilesizeRole,
        ModifiedRole,
        SharedRole,
        TokenRole,
        HasTokenRole,
        IsFolderRole,
        FileInfoRole,
    };
    Q_ENUM(Role)

    explicit FilteredFilesModel(QObject *parent = nullptr);

    const QList<FileInfo> &files() const { return m_files; }
    void setFiles(const QList<FileInfo> &files);

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);

    SortOption sortOption() const { return m_sortOption; }
    void setSortOption(SortOption option);
    int sortOptionIndex() const { return int(m_sortOption); }
    void setSortOptionIndex(int index);

    SortOrder sortOrder() const { return m_sortOrder; }
    void setSortOrder(SortOrder order);
    int sortOrderIndex() const { return int(m_sortOrder); }
    void setSortOrderIndex(int index);

    // The locale that folds the search and collates the names; the user's by default.
    QLocale locale() const { return m_index.locale(); }
    void setLocale(const QLocale &locale);

    int count() const { return int(m_rows.size()); }
    bool sourceIsEmpty() const { return m_files.isEmpty(); }
    const FileInfo &at(int row) const { return m_files.at(m_rows.at(row)); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void filesChanged();
    void searchTextChanged();
    void sortOptionChanged();
    void sortOrderChanged();
    void countChanged();
    void sourceIsEmptyChanged();

private:
    // Brings the rows to the current inputs over the same listing.
    void refresh();
    // Moves the rows to `target`; with `next`, replaces the listing and its index on the way,
    // keeping rows whose entry's name is still listed.
    // `shown`, when known, says which entries of the current listing `target` holds.
    void update(const QList<qsizetype> &target, const QList<FileInfo> *next = nullptr,
                FileFilterIndex *nextIndex = nullptr, const FileFilterIndex::Shown &shown = {});
    // The steps of update(), in the order it takes them.
    using Runs = QList<std::pair<qsizetype, qsizetype>>;
    // Removes the rows of `leaving` and, with `keys`, the same positions of it.
    void removeRuns(const Runs &leaving, QList<qsizetype> *keys);
    void adoptListing(const QList<FileInfo> &next, FileFilterIndex &&nextIndex,
                      const QList<qsizetype> &keys);
    void reorderRows(const QList<qsizetype> &order);
    // A sweeping change over the same listing: the rows become `target` without a reset.
    void replaceRows(const QList<qsizetype> &target);
    void insertRuns(const Runs &arriving, const QList<qsizetype> &target);
    void emitCountChanges(int oldCount, bool wasEmpty);
    // Folds the listing's names on a pool thread, unless another listing has come by then.
    void prepareSearchSoon();

    QList<FileInfo> m_files;
    QString m_searchText;
    SortOption m_sortOption = SortOption::name;
    SortOrder m_sortOrder = SortOrder::ascending;
    FileFilterIndex m_index;
    QList<qsizetype> m_rows; // position in m_files of each row
    quint64 m_listingGeneration = 0;
};

} // namespace quorvel

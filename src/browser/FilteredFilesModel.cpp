// SPDX-License-Identifier: Apache-2.0
#include "browser/FilteredFilesModel.h"

#include "browser/BrowserLog.h"
#include "browser/Parallel.h"

#include <QHashFunctions>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace quorvel {

namespace {

// Past this many separate removals and insertions a reset is cheaper for the views than a
// stream of row signals, and it bounds the copying each of them costs.
constexpr qsizetype kMaxRowRuns = 64;
// A change of search that moves more rows than this, and more than it keeps, is told to the
// views as one layout change however few runs it falls into.
constexpr qsizetype kSweepingRows = 4096;

// QList's own comparison hands memcmp a null pointer for an empty list in Qt 6.4. Compared
// block by block on every core: a keystroke that keeps a million rows compares them all.
bool sameRows(const QList<qsizetype> &a, const QList<qsizetype> &b) {
    if (a.size() != b.size())
        return false;
    std::atomic<bool> differ = false;
    forBlocksInParallel(a.size(), [&](qsizetype begin, qsizetype end) {
        if (!differ.load(std::memory_order_relaxed) &&
            !std::equal(a.begin() + begin, a.begin() + end, b.begin() + begin))
            differ.store(true, std::memory_order_relaxed);
    });
    return !differ;
}

using Runs = QList<std::pair<qsizetype, qsizetype>>;

// Adds the run [first, last] to `found`, joined to its last run where they touch. False, and
// nothing added, when that would take `found` past `limit` + 1 runs.
bool addRun(Runs &found, qsizetype first, qsizetype last, qsizetype limit) {
    if (!found.isEmpty() && found.last().second == first - 1) {
        found.last().second = last;
        return true;
    }
    if (found.size() == limit + 1)
        return false;
    found.append({first, last});
    return true;
}

// Runs [first, last] of consecutive positions in [0, count) for which `inRun` holds. Once there
// are more than `limit` runs the search may stop. Each block of positions is searched on its
// own core and the blocks' runs joined where they touch.
template <typename Pred>
Runs runs(qsizetype count, Pred inRun,
          qsizetype limit = std::numeric_limits<qsizetype>::max() - 1) {
    const qsizetype blocks = (count + kParallelBlock - 1) / kParallelBlock;
    std::vector<Runs> found(blocks);
    auto search = [&](qsizetype begin, qsizetype end) {
        Runs &block = found[begin / kParallelBlock];
        for (qsizetype i = begin; i < end; ++i) {
            // Past limit + 1 runs in one block, the whole has more than `limit` as well.
            if (inRun(i) && !addRun(block, i, i, limit))
                break;
        }
    };
    // The first block on this thread alone: a change scattered over the rows has too many runs
    // in it already, and then no other thread need start.
    if (blocks > 0) {
        search(0, std::min(count, kParallelBlock));
        if (found[0].size() > limit)
            return std::move(found[0]);
    }
    if (blocks > 1) {
        forBlocksInParallel(count - kParallelBlock, [&](qsizetype begin, qsizetype end) {
            search(begin + kParallelBlock, end + kParallelBlock);
        });
    }
    Runs joined;
    for (const Runs &block : found) {
        for (const auto &[first, last] : block) {
            if (!addRun(joined, first, last, limit))
                return joined;
        }
    }
    return joined;
}

// Whether `target` holds the same positions as `rows`, in any order. Both are free of repeats.
bool samePositions(const QList<qsizetype> &rows, const QList<qsizetype> &target,
                   qsizetype entries) {
    if (rows.size() != target.size())
        return false;
    std::vector<char> inRows(entries, 0);
    for (qsizetype row : rows)
        inRows[row] = 1;
    return std::all_of(target.begin(), target.end(), [&](qsizetype key) { return inRows[key]; });
}

// Where each name stands in a listing: open addressing over hashes worked out on every core. A
// new listing is matched against the rows before its first frame is drawn, and for 100,000
// names a QHash took longer over it than sorting them did.
class NamePositions {
public:
    explicit NamePositions(const QList<FileInfo> &files);

    // False when some name is listed twice.
    bool unique() const { return m_unique; }
    // The position of `name`, or -1 when it is not listed.
    qsizetype find(QStringView name) const;

private:
    size_t hashOf(QStringView name) const { return qHash(name, m_seed); }

    const QList<FileInfo> &m_files;
    const size_t m_seed = QHashSeed::globalSeed();
    std::vector<size_t> m_hashes;   // of each entry's name
    std::vector<qsizetype> m_slots; // a position, or -1 for a free slot
    bool m_unique = true;
};

NamePositions::NamePositions(const QList<FileInfo> &files)
    : m_files(files)
    , m_hashes(files.size()) {
    forBlocksInParallel(files.size(), [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i)
            m_hashes[i] = hashOf(files[i].filename);
    });
    // A power of two at least twice the names, so that runs of taken slots stay short.
    size_t capacity = 16;
    while (capacity < 2 * size_t(files.size()))
        capacity *= 2;
    m_slots.assign(capacity, -1);
    const size_t mask = capacity - 1;
    for (qsizetype i = 0; i < files.size(); ++i) {
        size_t slot = m_hashes[i] & mask;
        for (; m_slots[slot] >= 0; slot = (slot + 1) & mask) {
            const qsizetype other = m_slots[slot];
            if (m_hashes[other] == m_hashes[i] && files[other].filename == files[i].filename) {
                m_unique = false;
                return;
            }
        }
        m_slots[slot] = i;
    }
}

qsizetype NamePositions::find(QStringView name) const {
    const size_t hash = hashOf(name);
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = hash & mask; m_slots[slot] >= 0; slot = (slot + 1) & mask) {
        const qsizetype i = m_slots[slot];
        if (m_hashes[i] == hash && m_files[i].filename == name)
            return i;
    }
    return -1;
}

// The position in `next` of each row's entry, matched by name; empty when names repeat, since
// then the rows cannot be told apart.
std::optional<QList<qsizetype>> matchByName(const QList<FileInfo> &previous,
                                            const QList<qsizetype> &rows,
                                            const QList<FileInfo> &next) {
    const NamePositions positions(next);
    if (!positions.unique())
        return std::nullopt;
    // Looked up in listing order rather than row order, reading the names as they lie in memory.
    std::vector<qsizetype> inNext(previous.size());
    forBlocksInParallel(previous.size(), [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i)
            inNext[i] = positions.find(previous[i].filename);
    });
    QList<qsizetype> keys;
    keys.reserve(rows.size());
    for (qsizetype row : rows)
        keys.append(inNext[row]);
    return keys;
}

} // namespace

FilteredFilesModel::FilteredFilesModel(QObject *parent)
    : QAbstractListModel(parent) {}

void FilteredFilesModel::setFiles(const QList<FileInfo> &files) {
    if (files == m_files)
        return;
    // Held past the swap so that a pool thread, not this one, lets go of the outgoing listing:
    // for 100,000 entries that takes milliseconds the first frame should not wait for.
    QList<FileInfo> outgoing = m_files;
    FileFilterIndex outgoingIndex = m_index;
    FileFilterIndex index(files, m_index.locale());
    const QList<qsizetype> target = index.select(m_searchText, m_sortOption, m_sortOrder);
    const int oldCount = count();
    const bool wasEmpty = sourceIsEmpty();
    update(target, &files, &index);
    prepareSearchSoon();
    runInBackground(
        [outgoing = std::move(outgoing), outgoingIndex = std::move(outgoingIndex)]() mutable {
            outgoing = {};
            outgoingIndex = {};
        });
    emit filesChanged();
    emitCountChanges(oldCount, wasEmpty);
}

void FilteredFilesModel::prepareSearchSoon() {
    // Once the listing's first frame is on its way: a search's first keystroke in a folder of a
    // million entries would otherwise wait some 20 ms for their names to be folded. The folded
    // names take about what the names themselves do; the first search would make them anyway.
    const quint64 listing = ++m_listingGeneration;
    QTimer::singleShot(0, this, [this, listing] {
        if (listing != m_listingGeneration)
            return;
        runInBackground([index = m_index] { index.prepareSearch(); });
    });
}

void FilteredFilesModel::setSearchText(const QString &text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    refresh();
    emit searchTextChanged();
}

void FilteredFilesModel::setSortOption(SortOption option) {
    if (option == m_sortOption)
        return;
    m_sortOption = option;
    refresh();
    emit sortOptionChanged();
}

void FilteredFilesModel::setSortOptionIndex(int index) {
    const QList<SortOption> options = allSortOptions();
    if (index < 0 || index >= options.size()) {
        qCWarning(lcBrowser, "FilteredFilesModel: no sort option %d", index);
        return;
    }
    setSortOption(options[index]);
}

void FilteredFilesModel::setSortOrder(SortOrder order) {
    if (order == m_sortOrder)
        return;
    m_sortOrder = order;
    refresh();
    emit sortOrderChanged();
}

void FilteredFilesModel::setSortOrderIndex(int index) {
    if (index != int(SortOrder::ascending) && index != int(SortOrder::descending)) {
        qCWarning(lcBrowser, "FilteredFilesModel: no sort order %d", index);
        return;
    }
    setSortOrder(SortOrder(index));
}

void FilteredFilesModel::setLocale(const QLocale &locale) {
    if (locale == m_index.locale())
        return;
    m_index = FileFilterIndex(m_files, locale);
    refresh();
}

void FilteredFilesModel::refresh() {
    const int oldCount = count();
    FileFilterIndex::Shown shown;
    const QList<qsizetype> target = m_index.select(m_searchText, m_sortOption, m_sortOrder, &shown);
    update(target, nullptr, nullptr, shown);
    emitCountChanges(oldCount, sourceIsEmpty());
}

void FilteredFilesModel::update(const QList<qsizetype> &target, const QList<FileInfo> *next,
                                FileFilterIndex *nextIndex, const FileFilterIndex::Shown &shown) {
    auto resetTo = [&] {
        beginResetModel();
        if (next) {
            m_files = *next;
            m_index = std::move(*nextIndex);
        }
        m_rows = target;
        endResetModel();
    };

    // With a new listing, every row's entry as a position in it; -1 once it is gone.
    QList<qsizetype> keys;
    if (!next) {
        if (sameRows(target, m_rows))
            return;
        // A new sort over the same rows: one move of them all, without working out runs.
        if (samePositions(m_rows, target, m_files.size()))
            return reorderRows(target);
        // At least as many rows move as the count changes by, and no more stay than the smaller
        // count: past both, the change is sweeping (below) whichever rows they are.
        const qsizetype change = std::abs(target.size() - m_rows.size());
        if (change > kSweepingRows && change > std::min(target.size(), m_rows.size()))
            return replaceRows(target);
    } else if (!m_rows.isEmpty()) {
        auto matched = matchByName(m_files, m_rows, *next);
        if (!matched)
            return resetTo();
        keys = std::move(*matched);
    }

    // By entry: kInTarget once the target shows it, kRetained when a row shows it as well. Bytes
    // rather than bits: for a million entries the bit twiddling was most of a keystroke's update,
    // and threads may set neighbouring bytes at once. Neither list repeats an entry.
    constexpr char kInTarget = 1;
    constexpr char kRetained = 2;
    const qsizetype entries = next ? next->size() : m_files.size();
    static_assert(kInTarget == 1, "the selection's own bytes serve as the target's marks");
    std::vector<char> marks;
    if (shown && !next) {
        marks = *shown;
    } else if (!next && target.size() == entries) {
        marks.assign(entries, kInTarget);
    } else {
        marks.assign(entries, 0);
        forBlocksInParallel(target.size(), [&](qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i)
                marks[target[i]] = kInTarget;
        });
    }
    const QList<qsizetype> &rowKeys = next ? keys : m_rows;
    // When the rows show every entry of the listing, every entry of the target stays: its
    // marks say so as they are, and the rows need no pass.
    const bool everyEntryShown = !next && rowKeys.size() == entries;
    const char retainedMark = everyEntryShown ? kInTarget : kRetained;
    std::atomic<qsizetype> stayingCount = everyEntryShown ? target.size() : 0;
    if (!everyEntryShown) {
        forBlocksInParallel(rowKeys.size(), [&](qsizetype begin, qsizetype end) {
            qsizetype staying = 0;
            for (qsizetype i = begin; i < end; ++i) {
                const qsizetype key = rowKeys[i];
                if (key >= 0 && marks[key]) {
                    marks[key] = kRetained;
                    ++staying;
                }
            }
            stayingCount += staying;
        });
    }
    const bool noneStay = stayingCount == 0 && !rowKeys.isEmpty() && !target.isEmpty();
    // A new search that moves thousands of rows, most of them, leaves little of what a view
    // shows in place: one layout change lets it give its delegates other rows, where runs of
    // removals and insertions have it destroy them and make new ones.
    const qsizetype moved = rowKeys.size() + target.size() - 2 * stayingCount;
    const bool sweeping = !next && moved > kSweepingRows && moved > stayingCount;
    auto retained = [&](qsizetype key) { return marks[key] == retainedMark; };
    Runs leaving;
    Runs arriving;
    if (!noneStay && !sweeping) {
        leaving = runs(
            rowKeys.size(),
            [&](qsizetype row) { return rowKeys[row] < 0 || !retained(rowKeys[row]); },
            kMaxRowRuns);
        arriving = runs(
            target.size(), [&](qsizetype row) { return !retained(target[row]); }, kMaxRowRuns);
    }
    if (noneStay || sweeping || leaving.size() + arriving.size() > kMaxRowRuns)
        return next ? resetTo() : replaceRows(target);

    if (next) {
        removeRuns(leaving, &keys);
        adoptListing(*next, std::move(*nextIndex), keys);
    } else {
        removeRuns(leaving, nullptr);
    }
    // The target's rows that stay, in its order.
    const QList<qsizetype> staying = gatherInParallel(
        target.size(), [&](qsizetype row) { return target[row]; },
        [&](qsizetype row) { return retained(target[row]); });
    reorderRows(staying);
    insertRuns(arriving, target);
    Q_ASSERT(sameRows(m_rows, target));
}

void FilteredFilesModel::removeRuns(const Runs &leaving, QList<qsizetype> *keys) {
    // Last run first, so the earlier rows keep their numbers.
    for (qsizetype run = leaving.size() - 1; run >= 0; --run) {
        const auto [first, last] = leaving.at(run);
        beginRemoveRows({}, int(first), int(last));
        m_rows.remove(first, last - first + 1);
        if (keys)
            keys->remove(first, last - first + 1);
        endRemoveRows();
    }
}

void FilteredFilesModel::adoptListing(const QList<FileInfo> &next, FileFilterIndex &&nextIndex,
                                      const QList<qsizetype> &keys) {
    const QList<FileInfo> previous = std::exchange(m_files, next);
    m_index = std::move(nextIndex);
    const QList<qsizetype> previousRows = std::exchange(m_rows, keys);
    const Runs changed = runs(m_rows.size(), [&](qsizetype row) {
        return previous[previousRows[row]] != m_files[m_rows[row]];
    });
    for (const auto &[first, last] : changed)
        emit dataChanged(index(int(first)), index(int(last)));
}

void FilteredFilesModel::replaceRows(const QList<qsizetype> &target) {
    // The row count changes at the end, then every row takes its new entry in one layout change.
    // A reset would cost the views every delegate they hold, which for a keystroke in a large
    // folder took longer than finding the rows.
    const qsizetype oldCount = m_rows.size();
    if (target.size() < oldCount) {
        beginRemoveRows({}, int(target.size()), int(oldCount - 1));
        m_rows.resize(target.size());
        endRemoveRows();
    } else if (target.size() > oldCount) {
        beginInsertRows({}, int(oldCount), int(target.size() - 1));
        m_rows.append(target.sliced(oldCount));
        endInsertRows();
    }
    reorderRows(target);
}

void FilteredFilesModel::reorderRows(const QList<qsizetype> &order) {
    if (sameRows(order, m_rows))
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList from = persistentIndexList();
    if (!from.isEmpty()) {
        std::vector<qsizetype> newRow(m_files.size(), -1);
        for (qsizetype row = 0; row < order.size(); ++row)
            newRow[order[row]] = row;
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &old : from)
            to.append(index(int(newRow[m_rows[old.row()]]), old.column()));
        changePersistentIndexList(from, to);
    }
    m_rows = order;
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FilteredFilesModel::insertRuns(const Runs &arriving, const QList<qsizetype> &target) {
    // First run first: every row before a run already stands where the target puts it.
    for (const auto &[first, last] : arriving) {
        beginInsertRows({}, int(first), int(last));
        m_rows.insert(first, last - first + 1, 0);
        std::copy(target.begin() + first, target.begin() + last + 1, m_rows.begin() + first);
        endInsertRows();
    }
}

void FilteredFilesModel::emitCountChanges(int oldCount, bool wasEmpty) {
    if (count() != oldCount)
        emit countChanged();
    if (sourceIsEmpty() != wasEmpty)
        emit sourceIsEmptyChanged();
}

int FilteredFilesModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant FilteredFilesModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FileInfo &info = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case FilenameRole:
        return info.filename;
    case FilesizeRole:
        return info.filesize;
    case ModifiedRole:
        return info.modified;
    case SharedRole:
        return info.shared;
    case TokenRole:
        return info.token.value_or(QString());
    case HasTokenRole:
        return info.token.has_value();
    case IsFolderRole:
        return info.isfolder;
    case FileInfoRole:
        return QVariant::fromValue(info);
    default:
        return {};
    }
}

QHash<int, QByteArray> FilteredFilesModel::roleNames() const {
    return {
        {FilenameRole, "filename"}, {FilesizeRole, "filesize"}, {ModifiedRole, "modified"},
        {SharedRole, "shared"},     {TokenRole, "token"},       {HasTokenRole, "hasToken"},
        {IsFolderRole, "isfolder"}, {FileInfoRole, "fileInfo"},
    };
}

} // namespace quorvel

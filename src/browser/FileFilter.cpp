// SPDX-License-Identifier: Apache-2.0
#include "browser/FileFilter.h"

#include "browser/NameCollator.h"
#include "browser/Parallel.h"
#include "browser/SearchFolding.h"
#include "browser/UnitSearch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

bool isTurkic(const QLocale &locale) {
    return locale.language() == QLocale::Turkish || locale.language() == QLocale::Azerbaijani;
}

bool isMarkAt(QStringView text, qsizetype i) {
    char32_t c = text[i].unicode();
    // No character before the combining diacritical marks is a mark: nearly every test ends here.
    if (c < 0x300)
        return false;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        c = QChar::surrogateToUcs4(text[i], text[i + 1]);
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

// A match at [from, to) of `text` that takes every letter with all of its combining marks.
bool wholeSequences(QStringView text, qsizetype from, qsizetype to) {
    return (from == 0 || !isMarkAt(text, from)) && (to == text.size() || !isMarkAt(text, to));
}

// Qt collates the C locale by code points and without numeric mode; names there follow the
// root collation instead, which English uses untailored.
QLocale collationOf(const QLocale &locale) {
    const QLocale collation = locale.collation();
    return collation.language() == QLocale::C ? QLocale(QLocale::English) : collation;
}

QCollator sensitiveCollator(const QLocale &collation) {
    QCollator collator(collation);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseSensitive);
    return collator;
}

// The folded names of one block of entries, back to back: one text to scan for a search.
struct FoldedBlock {
    QString text;
    std::vector<qsizetype> offsets; // the block's entry i is text[offsets[i], offsets[i + 1])
};

// Every entry's folded name, in the blocks that forBlocksInParallel() hands out, so that folding
// and each search's scan divide the work the same way.
using FoldedNames = std::vector<FoldedBlock>;

FoldedNames foldNames(const QList<FileInfo> &files, bool turkic) {
    const qsizetype count = files.size();
    FoldedNames blocks((count + kParallelBlock - 1) / kParallelBlock);
    forBlocksInParallel(count, [&](qsizetype begin, qsizetype end) {
        FoldedBlock &block = blocks[begin / kParallelBlock];
        qsizetype length = 0;
        for (qsizetype i = begin; i < end; ++i)
            length += files[i].filename.size();
        block.text.reserve(length + length / 16);
        block.offsets.reserve(end - begin + 1);
        block.offsets.push_back(0);
        for (qsizetype i = begin; i < end; ++i) {
            appendFolded(files[i].filename, turkic, block.text);
            block.offsets.push_back(block.text.size());
        }
    });
    return blocks;
}

// Marks in `hit` (from `first` on) the entries of `block` whose folded names contain `needle`,
// found in one scan over the block's text; a hit is kept only inside a single name.
void markMatches(const FoldedBlock &block, QStringView needle, char *hit) {
    const QStringView all(block.text);
    const std::vector<qsizetype> &offsets = block.offsets;
    qsizetype entry = 0;
    qsizetype from = 0;
    for (qsizetype at = findUnits(all, from, needle); at >= 0; at = findUnits(all, from, needle)) {
        while (offsets[entry + 1] <= at)
            ++entry;
        const qsizetype begin = offsets[entry];
        const qsizetype end = offsets[entry + 1];
        if (at + needle.size() > end) {
            from = end; // any later start in this name runs past its end as well
        } else if (wholeSequences(all.sliced(begin, end - begin), at - begin,
                                  at - begin + needle.size())) {
            hit[entry] = 1;
            from = end;
        } else {
            from = at + 1;
        }
    }
}

// Which entries' folded names contain `needle`, one block per thread.
std::vector<char> matches(const FoldedNames &names, qsizetype count, QStringView needle) {
    std::vector<char> hit(count, 0);
    forBlocksInParallel(count, [&](qsizetype begin, qsizetype) {
        markMatches(names[begin / kParallelBlock], needle, hit.data() + begin);
    });
    return hit;
}

// The same for a needle whose matches are known to be among `candidates`' hits. A block with
// few candidates tests just their names; one with many is scanned whole, which is quicker.
std::vector<char> matchesAmong(const FoldedNames &names, qsizetype count, QStringView needle,
                               const std::vector<char> &candidates) {
    std::vector<char> hit(count, 0);
    forBlocksInParallel(count, [&](qsizetype begin, qsizetype end) {
        const FoldedBlock &block = names[begin / kParallelBlock];
        const qsizetype inBlock =
            std::count(candidates.begin() + begin, candidates.begin() + end, char(1));
        if (inBlock * 4 > end - begin)
            return markMatches(block, needle, hit.data() + begin);
        const QStringView all(block.text);
        for (qsizetype i = begin; i < end; ++i) {
            if (!candidates[i])
                continue;
            const qsizetype from = block.offsets[i - begin];
            const QStringView name = all.sliced(from, block.offsets[i - begin + 1] - from);
            hit[i] = containsFolded(name, needle) ? 1 : 0;
        }
    });
    return hit;
}

// Folders then files, each group in stable ascending order.
struct GroupedOrder {
    QList<qsizetype> ascending;
    qsizetype folderCount = 0;
};

// An entry as the sort sees it, so that comparing two needs no look at the listing.
template <typename Key> struct Sortable {
    Key key{};
    qsizetype position = 0;
    bool folder = false;
};

// Sorts folders before files and each group by `compare`, a three-way comparison of keys.
// Equal keys fall back to the listing position, which makes the order stable and total.
template <typename Key, typename Compare>
GroupedOrder sortedGroups(std::vector<Sortable<Key>> &entries, Compare compare) {
    sortInParallel(entries, [&](const Sortable<Key> &a, const Sortable<Key> &b) {
        if (a.folder != b.folder)
            return a.folder;
        if (const int c = compare(a, b))
            return c < 0;
        return a.position < b.position;
    });
    GroupedOrder order;
    order.ascending.reserve(entries.size());
    for (const Sortable<Key> &entry : entries) {
        order.ascending.append(entry.position);
        order.folderCount += entry.folder ? 1 : 0;
    }
    return order;
}

// A name's sort key as the sort compares it: its first bytes at hand, the rest a pointer away.
struct NameKey {
    quint64 leading = 0;
    const char *bytes = nullptr;
};

GroupedOrder nameOrder(const QList<FileInfo> &files, const QLocale &collation) {
    const qsizetype count = files.size();
    std::vector<Sortable<NameKey>> entries(count);
    std::vector<std::vector<char>> keys((count + kParallelBlock - 1) / kParallelBlock);
    forBlocksInParallel(count, [&](qsizetype begin, qsizetype end) {
        // ICU keys compare level by level, so one case-sensitive key orders exactly like the
        // case-insensitive comparison with the case-sensitive one as its tie-break. ICU does not
        // promise that threads may share a collator; opening one per block costs little next to
        // the block's keys.
        const NameCollator collator(collation);
        std::vector<char> &block = keys[begin / kParallelBlock];
        std::vector<size_t> starts(end - begin);
        for (qsizetype i = begin; i < end; ++i) {
            starts[i - begin] = block.size();
            collator.appendKey(files[i].filename, block);
        }
        // Only now that the block's keys have stopped growing may the entries point into them.
        for (qsizetype i = begin; i < end; ++i) {
            const char *key = block.data() + starts[i - begin];
            entries[i] = {{leadingKeyBytes(key), key}, i, files[i].isfolder};
        }
    });
    return sortedGroups(entries, [&](const auto &a, const auto &b) {
        if (a.key.leading != b.key.leading)
            return a.key.leading < b.key.leading ? -1 : 1;
        if (const int c = std::strcmp(a.key.bytes, b.key.bytes))
            return c;
        return files[a.position].filename.compare(files[b.position].filename);
    });
}

// An entry as the number sorts see it: its key with the sign bit flipped, so that unsigned order
// is signed order, and its listing position with the top bit set for a file.
struct NumberEntry {
    quint64 key = 0;
    quint64 place = 0;
};
constexpr quint64 kFileBit = quint64(1) << 63;

// Sorts `entries`, given in listing order, folders first and each group by key: a
// least-significant-digit-first radix sort in digits of 11 bits, each pass stable so that equal
// keys keep their listing order, over only the digits in which some keys differ (`varying`); the
// last pass takes the folder bit as its top bit. For a folder's sizes or dates that is three
// passes over the entries and no comparisons, a fraction of what a comparison sort of 100,000
// takes. Each pass counts the next pass's digits as it goes.
void radixSort(std::vector<NumberEntry> &entries, quint64 varying) {
    constexpr int kDigitBits = 11;
    constexpr quint64 kDigitMask = (quint64(1) << kDigitBits) - 1;
    std::vector<int> shifts;
    for (int shift = 0; shift < 64; shift += kDigitBits) {
        if ((varying >> shift) & kDigitMask)
            shifts.push_back(shift);
    }
    if (shifts.empty())
        shifts.push_back(0);
    const int last = int(shifts.size()) - 1;
    auto bucketOf = [&](int pass, const NumberEntry &e) {
        const quint64 digit = (e.key >> shifts[pass]) & kDigitMask;
        return pass == last ? digit | ((e.place >> 63) << kDigitBits) : digit;
    };

    std::vector<qsizetype> count(size_t(2) << kDigitBits, 0);
    std::vector<qsizetype> next(count.size(), 0);
    for (const NumberEntry &entry : entries)
        ++count[bucketOf(0, entry)];
    std::vector<NumberEntry> scratch(entries.size());
    for (int pass = 0; pass <= last; ++pass) {
        qsizetype sum = 0;
        for (qsizetype &c : count)
            sum += std::exchange(c, sum);
        std::fill(next.begin(), next.end(), 0);
        for (const NumberEntry &entry : entries) {
            scratch[count[bucketOf(pass, entry)]++] = entry;
            if (pass < last)
                ++next[bucketOf(pass + 1, entry)];
        }
        entries.swap(scratch);
        count.swap(next);
    }
}

GroupedOrder numberOrder(const QList<FileInfo> &files, qint64 FileInfo::*number) {
    constexpr quint64 kSign = quint64(1) << 63;
    const qsizetype count = files.size();
    if (count == 0)
        return {};
    std::vector<NumberEntry> entries(count);
    // The bits in which some key differs from the first, gathered block by block.
    std::vector<quint64> varying((count + kParallelBlock - 1) / kParallelBlock, 0);
    const quint64 first = quint64(files[0].*number) ^ kSign;
    forBlocksInParallel(count, [&](qsizetype begin, qsizetype end) {
        quint64 differ = 0;
        for (qsizetype i = begin; i < end; ++i) {
            const FileInfo &info = files[i];
            const quint64 key = quint64(info.*number) ^ kSign;
            entries[i] = {key, quint64(i) | (info.isfolder ? 0 : kFileBit)};
            differ |= key ^ first;
        }
        varying[begin / kParallelBlock] = differ;
    });
    quint64 differ = 0;
    for (quint64 bits : varying)
        differ |= bits;
    radixSort(entries, differ);
    GroupedOrder order;
    order.ascending.resize(count);
    for (qsizetype i = 0; i < count; ++i) {
        order.ascending[i] = qsizetype(entries[i].place & ~kFileBit);
        order.folderCount += entries[i].place & kFileBit ? 0 : 1;
    }
    return order;
}

} // namespace

QString foldForSearch(QStringView text, const QLocale &locale) {
    QString folded;
    appendFolded(text, isTurkic(locale), folded);
    return folded;
}

bool containsFolded(QStringView haystack, QStringView needle) {
    if (needle.isEmpty())
        return true;
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1)) {
        if (wholeSequences(haystack, at, at + needle.size()))
            return true;
    }
    return false;
}

bool localizedCaseInsensitiveContains(QStringView text, QStringView search, const QLocale &locale) {
    return containsFolded(foldForSearch(text, locale), foldForSearch(search, locale));
}

FileNameOrder::FileNameOrder(const QLocale &locale)
    : m_insensitive(collationOf(locale))
    , m_sensitive(sensitiveCollator(collationOf(locale))) {
    m_insensitive.setNumericMode(true);
    m_insensitive.setCaseSensitivity(Qt::CaseInsensitive);
}

int FileNameOrder::compare(QStringView a, QStringView b) const {
    if (const int c = m_insensitive.compare(a, b))
        return c;
    if (const int c = m_sensitive.compare(a, b))
        return c;
    return a.compare(b);
}

struct FileFilterIndex::Parts {
    const FoldedNames &folded(const QList<FileInfo> &files, const QLocale &locale) {
        std::call_once(foldedOnce, [&] { foldedNames = foldNames(files, isTurkic(locale)); });
        return foldedNames;
    }

    const GroupedOrder &order(const QList<FileInfo> &files, const QLocale &locale,
                              SortOption option) {
        const int which = int(option);
        std::call_once(orderOnce[which], [&] {
            switch (option) {
            case SortOption::name:
                orders[which] = nameOrder(files, collationOf(locale));
                break;
            case SortOption::size:
                orders[which] = numberOrder(files, &FileInfo::filesize);
                break;
            case SortOption::date:
                orders[which] = numberOrder(files, &FileInfo::modified);
                break;
            }
        });
        return orders[which];
    }

    // Which entries' names contain the folded `needle`. Typing on extends the search text, and
    // every name that contains the longer needle contains the shorter one wherever that stands
    // in it as whole letters (containsFolded() of the two needles): only the last search's
    // matches need looking at then.
    std::shared_ptr<const std::vector<char>>
    matching(const QList<FileInfo> &files, const QLocale &locale, const QString &needle) {
        const FoldedNames &names = folded(files, locale);
        std::shared_ptr<const LastSearch> previous;
        {
            std::lock_guard lock(lastMutex);
            previous = last;
        }
        if (previous && previous->needle == needle)
            return previous->hit;
        auto hit = std::make_shared<const std::vector<char>>(
            previous && containsFolded(needle, previous->needle)
                ? matchesAmong(names, files.size(), needle, *previous->hit)
                : matches(names, files.size(), needle));
        std::lock_guard lock(lastMutex);
        last = std::make_shared<const LastSearch>(LastSearch{needle, hit});
        return hit;
    }

private:
    struct LastSearch {
        QString needle; // folded, never empty
        std::shared_ptr<const std::vector<char>> hit;
    };

    std::mutex lastMutex;
    std::shared_ptr<const LastSearch> last;
    std::once_flag foldedOnce;
    FoldedNames foldedNames;
    std::array<std::once_flag, 3> orderOnce;
    std::array<GroupedOrder, 3> orders;
};

FileFilterIndex::FileFilterIndex(const QList<FileInfo> &files, const QLocale &locale)
    : m_locale(locale)
    , m_files(files)
    , m_parts(std::make_shared<Parts>()) {}

void FileFilterIndex::prepareSearch() const {
    if (!m_files.isEmpty())
        m_parts->folded(m_files, m_locale);
}

QList<qsizetype> FileFilterIndex::select(const QString &searchText, SortOption option,
                                         SortOrder order, Shown *showing) const {
    if (showing)
        *showing = nullptr;
    if (m_files.isEmpty())
        return {};
    const GroupedOrder &grouped = m_parts->order(m_files, m_locale, option);
    if (searchText.isEmpty() && order == SortOrder::ascending)
        return grouped.ascending;

    const QString needle = foldForSearch(searchText, m_locale);
    const auto matching = needle.isEmpty()
                              ? std::make_shared<const std::vector<char>>(m_files.size(), 1)
                              : m_parts->matching(m_files, m_locale, needle);
    if (showing && !needle.isEmpty())
        *showing = matching;
    const std::vector<char> &hit = *matching;
    // The order to show, as positions in `ascending`: folders first, each group ascending, or
    // each group reversed for descending.
    const QList<qsizetype> &ascending = grouped.ascending;
    const qsizetype count = ascending.size();
    const qsizetype folders = grouped.folderCount;
    auto shown = [&](qsizetype i) {
        if (order == SortOrder::ascending)
            return ascending[i];
        return i < folders ? ascending[folders - 1 - i] : ascending[count - 1 - (i - folders)];
    };
    return gatherInParallel(count, shown, [&](qsizetype i) { return hit[shown(i)] != 0; });
}

QList<FileInfo> filteredFiles(const QList<FileInfo> &files, const QString &searchText,
                              SortOption option, SortOrder order, const QLocale &locale) {
    return filteredFiles(files, FileFilterIndex(files, locale), searchText, option, order);
}

QList<FileInfo> filteredFiles(const QList<FileInfo> &files, const FileFilterIndex &index,
                              const QString &searchText, SortOption option, SortOrder order) {
    Q_ASSERT(index.size() == files.size());
    QList<FileInfo> result;
    const QList<qsizetype> rows = index.select(searchText, option, order);
    result.reserve(rows.size());
    for (qsizetype row : rows)
        result.append(files.at(row));
    return result;
}

} // namespace quorvel

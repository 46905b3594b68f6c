#include "browser/FileFilter.h"

#include "browser/NameCollator.h"
#include "browser/Parallel.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

namespace quorvel {

namespace {

bool isTurkic(const QLocale &locale) {
    return locale.language() == QLocale::Turkish || locale.language() == QLocale::Azerbaijani;
}

// Most names are ASCII, where full folding is plain lower-casing except for Turkic I.
bool foldAscii(QStringView text, bool turkic, QString &out) {
    out.resize(text.size());
    QChar *to = out.data();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80)
            return false;
        if (u >= u'A' && u <= u'Z')
            *to++ = (turkic && u == u'I') ? QChar(0x0131) : QChar(char16_t(u + 32));
        else
            *to++ = c;
    }
    return true;
}

QString foldCase(const QString &text, bool turkic) {
    const uint32_t options = turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT;
    // Folding rarely lengthens a name; when it does, ICU reports the size needed.
    QString out(text.size() + 8, Qt::Uninitialized);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            u_strFoldCase(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                          reinterpret_cast<const UChar *>(text.constData()), int32_t(text.size()),
                          options, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(length);
            continue;
        }
        if (U_FAILURE(status))
            return text.toLower();
        out.resize(length);
        return out;
    }
    return text.toLower();
}

QString foldWith(QStringView text, bool turkic) {
    QString out;
    if (foldAscii(text, turkic, out))
        return out;
    // Composing first lets Turkic folding see İ even when it arrives as I plus a dot above.
    const QString composed = text.toString().normalized(QString::NormalizationForm_C);
    return foldCase(composed, turkic).normalized(QString::NormalizationForm_C);
}

bool isMarkAt(QStringView text, qsizetype i) {
    char32_t c = text[i].unicode();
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

// Every entry's folded name, back to back: one text to scan for a search.
struct FoldedNames {
    QString text;
    QList<qsizetype> offsets; // entry i is text[offsets[i], offsets[i + 1])
};

FoldedNames foldNames(const QList<FileInfo> &files, bool turkic) {
    const qsizetype count = files.size();
    // Each block folds into its own text; the ends it records are relative to that text.
    std::vector<FoldedNames> blocks((count + kParallelBlock - 1) / kParallelBlock);
    forBlocksInParallel(count, [&](qsizetype begin, qsizetype end) {
        FoldedNames &block = blocks[begin / kParallelBlock];
        block.offsets.reserve(end - begin);
        for (qsizetype i = begin; i < end; ++i) {
            block.text += foldWith(files[i].filename, turkic);
            block.offsets.append(block.text.size());
        }
    });
    FoldedNames all;
    qsizetype length = 0;
    for (const FoldedNames &block : blocks)
        length += block.text.size();
    all.text.reserve(length);
    all.offsets.reserve(count + 1);
    all.offsets.append(0);
    for (const FoldedNames &block : blocks) {
        const qsizetype base = all.text.size();
        all.text += block.text;
        for (qsizetype end : block.offsets)
            all.offsets.append(base + end);
    }
    return all;
}

// Which entries' folded names contain `needle`, found in one scan over all of them; a hit is
// kept only inside a single name.
QList<bool> matches(const FoldedNames &names, QStringView needle) {
    const qsizetype count = names.offsets.size() - 1;
    QList<bool> hit(count, false);
    const QStringView all(names.text);
    const QList<qsizetype> &offsets = names.offsets;
    qsizetype entry = 0;
    qsizetype from = 0;
    for (qsizetype at = all.indexOf(needle, from); at >= 0; at = all.indexOf(needle, from)) {
        while (offsets[entry + 1] <= at)
            ++entry;
        const qsizetype begin = offsets[entry];
        const qsizetype end = offsets[entry + 1];
        if (at + needle.size() > end) {
            from = end; // any later start in this name runs past its end as well
        } else if (wholeSequences(all.sliced(begin, end - begin), at - begin,
                                  at - begin + needle.size())) {
            hit[entry] = true;
            from = end;
        } else {
            from = at + 1;
        }
    }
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

GroupedOrder numberOrder(const QList<FileInfo> &files, qint64 FileInfo::*number) {
    std::vector<Sortable<qint64>> entries(files.size());
    forBlocksInParallel(files.size(), [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i)
            entries[i] = {files[i].*number, i, files[i].isfolder};
    });
    return sortedGroups(entries, [](const auto &a, const auto &b) {
        return a.key < b.key ? -1 : int(a.key > b.key);
    });
}

} // namespace

QString foldForSearch(QStringView text, const QLocale &locale) {
    return foldWith(text, isTurkic(locale));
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

private:
    std::once_flag foldedOnce;
    FoldedNames foldedNames;
    std::array<std::once_flag, 3> orderOnce;
    std::array<GroupedOrder, 3> orders;
};

FileFilterIndex::FileFilterIndex(const QList<FileInfo> &files, const QLocale &locale)
    : m_locale(locale)
    , m_files(files)
    , m_parts(std::make_shared<Parts>()) {}

QList<qsizetype> FileFilterIndex::select(const QString &searchText, SortOption option,
                                         SortOrder order) const {
    if (m_files.isEmpty())
        return {};
    const GroupedOrder &grouped = m_parts->order(m_files, m_locale, option);
    if (searchText.isEmpty() && order == SortOrder::ascending)
        return grouped.ascending;

    const QList<bool> hit = searchText.isEmpty() ? QList<bool>(m_files.size(), true)
                                                 : matches(m_parts->folded(m_files, m_locale),
                                                           foldForSearch(searchText, m_locale));
    QList<qsizetype> rows;
    rows.reserve(std::count(hit.begin(), hit.end(), true));
    auto take = [&](auto first, auto last) {
        for (auto it = first; it != last; ++it) {
            if (hit[*it])
                rows.append(*it);
        }
    };
    const QList<qsizetype> &ascending = grouped.ascending;
    if (order == SortOrder::ascending) {
        take(ascending.begin(), ascending.end());
    } else {
        const auto filesBegin = ascending.begin() + grouped.folderCount;
        take(std::make_reverse_iterator(filesBegin), ascending.rend());
        take(ascending.rbegin(), std::make_reverse_iterator(filesBegin));
    }
    return rows;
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

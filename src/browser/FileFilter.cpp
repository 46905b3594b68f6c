#include "browser/FileFilter.h"

#include <QThread>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <thread>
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

// Folded names and sort keys of a contiguous run of entries.
struct Prepared {
    QString folded;
    QList<qsizetype> ends;
    std::vector<QCollatorSortKey> keys;
};

Prepared prepare(const QList<FileInfo> &files, qsizetype begin, qsizetype end, bool turkic,
                 const QLocale &collation) {
    // ICU keys compare level by level, so one case-sensitive key orders exactly like the
    // case-insensitive comparison with the case-sensitive one as its tie-break.
    const QCollator collator = sensitiveCollator(collation);
    Prepared part;
    part.ends.reserve(end - begin);
    part.keys.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i) {
        const QString &name = files[i].filename;
        part.folded += foldWith(name, turkic);
        part.ends.append(part.folded.size());
        part.keys.push_back(collator.sortKey(name));
    }
    return part;
}

// Below this a second thread costs more than it saves.
constexpr qsizetype kParallelFrom = 4096;

// Runs two independent jobs, on two threads when asked to.
template <typename First, typename Second>
void inParallel(bool parallel, First &&first, Second &&second) {
    if (!parallel) {
        first();
        second();
        return;
    }
    std::jthread thread(std::forward<First>(first));
    second();
}

// The folders [begin, split) and the files [split, end), each group sorted by a number with
// equal numbers left in the order they come.
template <typename Key>
QList<qsizetype> byNumber(QList<qsizetype>::const_iterator begin,
                          QList<qsizetype>::const_iterator split,
                          QList<qsizetype>::const_iterator end, Key key) {
    std::vector<std::pair<qint64, qsizetype>> keyed;
    keyed.reserve(end - begin);
    for (auto it = begin; it != end; ++it)
        keyed.emplace_back(key(*it), *it);
    // Pairs tie only on position, so an unstable sort gives the stable order.
    std::sort(keyed.begin(), keyed.begin() + (split - begin));
    std::sort(keyed.begin() + (split - begin), keyed.end());
    QList<qsizetype> order;
    order.reserve(keyed.size());
    for (const auto &entry : keyed)
        order.append(entry.second);
    return order;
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

FileFilterIndex::FileFilterIndex(const QList<FileInfo> &files, const QLocale &locale)
    : m_locale(locale) {
    const qsizetype count = files.size();
    const bool turkic = isTurkic(locale);
    const QLocale collation = collationOf(locale);
    const bool parallel = count >= kParallelFrom && QThread::idealThreadCount() > 1;

    const qsizetype middle = parallel ? count / 2 : 0;
    Prepared head;
    Prepared tail;
    inParallel(
        parallel, [&] { head = prepare(files, 0, middle, turkic, collation); },
        [&] { tail = prepare(files, middle, count, turkic, collation); });
    m_folded = head.folded + tail.folded;
    m_offsets.reserve(count + 1);
    m_offsets.append(0);
    m_offsets.append(head.ends);
    for (qsizetype end : std::as_const(tail.ends))
        m_offsets.append(head.folded.size() + end);
    std::vector<QCollatorSortKey> keys = std::move(head.keys);
    std::move(tail.keys.begin(), tail.keys.end(), std::back_inserter(keys));

    // Each group is sorted on its own so that no comparison has to look at the entries.
    QList<qsizetype> groups;
    groups.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        if (files[i].isfolder)
            groups.append(i);
    }
    m_folderCount = groups.size();
    for (qsizetype i = 0; i < count; ++i) {
        if (!files[i].isfolder)
            groups.append(i);
    }

    QList<qsizetype> &byName = m_ascending[int(SortOption::name)];
    byName = groups;
    const auto folders = byName.begin();
    const auto filesBegin = folders + m_folderCount;
    const auto filesMiddle = filesBegin + (byName.end() - filesBegin) / 2;
    const auto filesEnd = byName.end();
    auto nameLess = [&](qsizetype a, qsizetype b) {
        if (const int c = keys[a].compare(keys[b]))
            return c < 0;
        return files[a].filename < files[b].filename;
    };
    const auto split = groups.cbegin() + m_folderCount;
    inParallel(
        parallel,
        [&] {
            std::stable_sort(folders, filesBegin, nameLess);
            std::stable_sort(filesBegin, filesMiddle, nameLess);
        },
        [&] {
            std::stable_sort(filesMiddle, filesEnd, nameLess);
            m_ascending[int(SortOption::size)] =
                byNumber(groups.cbegin(), split, groups.cend(),
                         [&](qsizetype i) { return files[i].filesize; });
            m_ascending[int(SortOption::date)] =
                byNumber(groups.cbegin(), split, groups.cend(),
                         [&](qsizetype i) { return files[i].modified; });
        });
    // The first half holds the earlier entries, so a stable merge keeps the sort stable.
    std::inplace_merge(filesBegin, filesMiddle, filesEnd, nameLess);
}

QList<bool> FileFilterIndex::matches(const QString &searchText) const {
    const qsizetype count = size();
    QList<bool> hit(count, false);
    const QString needle = foldForSearch(searchText, m_locale);
    const QStringView all(m_folded);
    // One scan over all names back to back; a hit is kept only inside a single name.
    qsizetype entry = 0;
    qsizetype from = 0;
    for (qsizetype at = all.indexOf(needle, from); at >= 0; at = all.indexOf(needle, from)) {
        while (m_offsets[entry + 1] <= at)
            ++entry;
        const qsizetype begin = m_offsets[entry];
        const qsizetype end = m_offsets[entry + 1];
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

QList<qsizetype> FileFilterIndex::select(const QString &searchText, SortOption option,
                                         SortOrder order) const {
    const qsizetype count = size();
    if (count == 0)
        return {};
    const QList<qsizetype> &ascending = m_ascending[int(option)];
    const QList<bool> hit = searchText.isEmpty() ? QList<bool>(count, true) : matches(searchText);

    QList<qsizetype> rows;
    rows.reserve(std::count(hit.begin(), hit.end(), true));
    auto take = [&](auto first, auto last) {
        for (auto it = first; it != last; ++it) {
            if (hit[*it])
                rows.append(*it);
        }
    };
    if (order == SortOrder::ascending) {
        take(ascending.begin(), ascending.end());
    } else {
        const auto filesBegin = ascending.begin() + m_folderCount;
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

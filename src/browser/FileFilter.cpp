#include "browser/FileFilter.h"

#include <QThread>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <numeric>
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

template <typename Less> QList<qsizetype> stableOrder(qsizetype count, Less less) {
    QList<qsizetype> order(count);
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), less);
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
    : m_insensitive(locale.collation())
    , m_sensitive(sensitiveCollator(locale.collation())) {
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
    const QLocale collation = locale.collation();

    std::vector<Prepared> parts;
    if (count >= kParallelFrom && QThread::idealThreadCount() > 1) {
        parts.resize(2);
        const qsizetype middle = count / 2;
        std::thread first([&] { parts[0] = prepare(files, 0, middle, turkic, collation); });
        parts[1] = prepare(files, middle, count, turkic, collation);
        first.join();
    } else {
        parts.push_back(prepare(files, 0, count, turkic, collation));
    }

    std::vector<QCollatorSortKey> keys;
    keys.reserve(count);
    m_offsets.reserve(count + 1);
    m_offsets.append(0);
    for (Prepared &part : parts) {
        const qsizetype base = m_folded.size();
        m_folded += part.folded;
        for (qsizetype end : std::as_const(part.ends))
            m_offsets.append(base + end);
        std::move(part.keys.begin(), part.keys.end(), std::back_inserter(keys));
    }

    m_folderCount = std::count_if(files.begin(), files.end(),
                                  [](const FileInfo &info) { return info.isfolder; });
    auto groupThen = [&files](auto keyLess) {
        return [&files, keyLess](qsizetype a, qsizetype b) {
            if (files[a].isfolder != files[b].isfolder)
                return files[a].isfolder;
            return keyLess(a, b);
        };
    };
    m_ascending[int(SortOption::name)] =
        stableOrder(count, groupThen([&](qsizetype a, qsizetype b) {
                        if (const int c = keys[a].compare(keys[b]))
                            return c < 0;
                        return files[a].filename < files[b].filename;
                    }));
    m_ascending[int(SortOption::size)] = stableOrder(
        count,
        groupThen([&](qsizetype a, qsizetype b) { return files[a].filesize < files[b].filesize; }));
    m_ascending[int(SortOption::date)] = stableOrder(
        count,
        groupThen([&](qsizetype a, qsizetype b) { return files[a].modified < files[b].modified; }));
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

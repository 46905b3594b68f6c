// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/FileInfo.h"
#include "model/ViewOptions.h"

#include <QCollator>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace quorvel {

// Text prepared for the search: canonically composed, then fully case folded for the locale
// (Turkish and Azerbaijani keep dotted and dotless i apart), then composed again. Full folding
// is what makes "STRASSE" find "Straße" and "ς" find "Σ" wherever either stands.
QString foldForSearch(QStringView text, const QLocale &locale);

// Whether folded `needle` occurs in folded `haystack` without splitting a letter from its
// combining marks, so that a plain e never matches the e of a decomposed é. An empty needle
// occurs everywhere.
bool containsFolded(QStringView haystack, QStringView needle);

// The whole search test on raw text: case-insensitive in `locale`, blind to canonical
// equivalence, sensitive to accents.
bool localizedCaseInsensitiveContains(QStringView text, QStringView search, const QLocale &locale);

// File-name order: case- and width-insensitive, digit runs by value, collated for the locale.
// Names the collator holds equal are told apart by a case-sensitive collation and then by their
// UTF-16 code units, so compare() is 0 only for identical names.
class FileNameOrder {
public:
    explicit FileNameOrder(const QLocale &locale = QLocale());
    int compare(QStringView a, QStringView b) const;

private:
    QCollator m_insensitive;
    QCollator m_sensitive;
};

// What filtering and sorting one listing needs that does not depend on the search text or the
// sort choice, so that a keystroke costs one scan and no comparisons. Each part is made the
// first time a select() needs it: a new folder's first frame waits only for the order it shows,
// and the folded names wait for the first search. A const index may be used from any thread.
class FileFilterIndex {
public:
    FileFilterIndex() = default;
    explicit FileFilterIndex(const QList<FileInfo> &files, const QLocale &locale = QLocale());

    qsizetype size() const { return m_files.size(); }
    const QLocale &locale() const { return m_locale; }

    // Which entries a selection shows, one byte per entry of the listing: 1 for shown, else 0.
    using Shown = std::shared_ptr<const std::vector<char>>;

    // Positions in the listing of the entries to show, in the order to show them. With
    // `showing`, also which entries those are; null there when every entry is shown.
    QList<qsizetype> select(const QString &searchText, SortOption option, SortOrder order,
                            Shown *showing = nullptr) const;

    // Makes now what the first search would otherwise wait for: the folded names.
    void prepareSearch() const;

private:
    // The folded names and the three orders, each made once on first use. Copies share them:
    // they index the same listing, so what one has made serves the other.
    struct Parts;

    QLocale m_locale;
    QList<FileInfo> m_files; // shares the caller's listing
    std::shared_ptr<Parts> m_parts;
};

// The displayed sequence of a folder: the entries whose name contains `searchText`, folders
// first, sorted by `option`; descending is each group's ascending order exactly reversed.
QList<FileInfo> filteredFiles(const QList<FileInfo> &files, const QString &searchText,
                              SortOption option, SortOrder order,
                              const QLocale &locale = QLocale());

// The same, reusing an index built from `files`.
QList<FileInfo> filteredFiles(const QList<FileInfo> &files, const FileFilterIndex &index,
                              const QString &searchText, SortOption option, SortOrder order);

} // namespace quorvel

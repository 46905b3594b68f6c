// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// How the browser presents a folder. The text value is also the name of the symbol that
// stands for it in the presentation picker.
enum class ViewMode { list, grid };
// The browser's sort key. The text value is also the label of the sort menu.
enum class SortOption { name, size, date };
enum class SortOrder { ascending, descending };

inline QList<ViewMode> allViewModes() {
    return {ViewMode::list, ViewMode::grid};
}

inline QList<SortOption> allSortOptions() {
    return {SortOption::name, SortOption::size, SortOption::date};
}

inline QString textValue(ViewMode mode) {
    return mode == ViewMode::list ? QStringLiteral("list.bullet")
                                  : QStringLiteral("square.grid.2x2");
}

inline QString textValue(SortOption option) {
    switch (option) {
    case SortOption::name:
        return QStringLiteral("Name");
    case SortOption::size:
        return QStringLiteral("Size");
    case SortOption::date:
        return QStringLiteral("Date");
    }
    return {};
}

// The case whose text value is exactly `text` (case-sensitive), if any.
template <typename E> std::optional<E> caseForText(const QString &text);

template <> inline std::optional<ViewMode> caseForText<ViewMode>(const QString &text) {
    for (ViewMode mode : allViewModes())
        if (textValue(mode) == text)
            return mode;
    return std::nullopt;
}

template <> inline std::optional<SortOption> caseForText<SortOption>(const QString &text) {
    for (SortOption option : allSortOptions())
        if (textValue(option) == text)
            return option;
    return std::nullopt;
}

} // namespace quorvel

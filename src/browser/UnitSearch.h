// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QStringView>

namespace quorvel {

// The first position from `from` on where `needle` occurs in `haystack`, comparing UTF-16 units
// exactly; -1 when there is none. An empty needle occurs at `from`. Made for the search's scan
// over a block of folded names: it filters candidate positions by the needle's first and last
// unit several positions at a time, where QStringView::indexOf hashes unit by unit.
qsizetype findUnits(QStringView haystack, qsizetype from, QStringView needle);

} // namespace quorvel

// SPDX-License-Identifier: Apache-2.0
#include "browser/UnitSearch.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

namespace {

bool sameUnits(const char16_t *a, const char16_t *b, qsizetype count) {
    return std::memcmp(a, b, size_t(count) * sizeof(char16_t)) == 0;
}

// Positions [from, last] one at a time.
qsizetype findPlain(const char16_t *text, qsizetype from, qsizetype last, const char16_t *needle,
                    qsizetype length) {
    for (qsizetype i = from; i <= last; ++i) {
        if (text[i] == needle[0] && text[i + length - 1] == needle[length - 1] &&
            sameUnits(text + i + 1, needle + 1, length > 2 ? length - 2 : 0))
            return i;
    }
    return -1;
}

} // namespace

qsizetype findUnits(QStringView haystack, qsizetype from, QStringView needle) {
    const qsizetype length = needle.size();
    if (from < 0)
        from = 0;
    if (length == 0)
        return from <= haystack.size() ? from : -1;
    const qsizetype last = haystack.size() - length; // the last position a match may start at
    if (from > last)
        return -1;
    const char16_t *text = haystack.utf16();
    const char16_t *units = needle.utf16();
    qsizetype i = from;
#if defined(__SSE2__)
    // Eight positions at a time: a position is a candidate where both its first and its last
    // unit agree with the needle's, which in names is rare enough that checking the middle of
    // each candidate costs little.
    constexpr qsizetype kLanes = 8;
    const __m128i first = _mm_set1_epi16(short(units[0]));
    const __m128i lastUnit = _mm_set1_epi16(short(units[length - 1]));
    for (; i + kLanes - 1 <= last; i += kLanes) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        const __m128i ends =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i + length - 1));
        const __m128i both =
            _mm_and_si128(_mm_cmpeq_epi16(starts, first), _mm_cmpeq_epi16(ends, lastUnit));
        auto mask = unsigned(_mm_movemask_epi8(both));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            const qsizetype at = i + bit / 2;
            if (length <= 2 || sameUnits(text + at + 1, units + 1, length - 2))
                return at;
            mask &= ~(3U << bit);
        }
    }
#endif
    return findPlain(text, i, last, units, length);
}

} // namespace quorvel

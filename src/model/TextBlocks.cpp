// SPDX-License-Identifier: Apache-2.0
#include "model/TextBlocks.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

namespace {

// Cuts short strings out of shared UTF-16 blocks. A text is converted straight into the free tail
// of the current block, and the string returned points there while holding a reference to the
// block. Texts that are too long or that the converter declines go through QString instead. The
// current instance is kept per thread, set and restored by nested scopes.
thread_local TextBlocks *t_current = nullptr;

} // namespace

qsizetype utf8ToUtf16(std::string_view utf8, char16_t *out) {
    const auto *in = reinterpret_cast<const unsigned char *>(utf8.data());
    const size_t size = utf8.size();
    // QString::fromUtf8 drops a leading byte order mark.
    if (size >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF)
        return -1;
    size_t i = 0;
    char16_t *to = out;
    while (i < size) {
#if defined(__SSE2__)
        // Sixteen ASCII bytes widen to sixteen units without looking at each.
        while (i + 16 <= size) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
            // A set bit marks a non-ASCII byte; the code below then handles one character before
            // this loop tries again.
            if (_mm_movemask_epi8(bytes) != 0)
                break;
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 8), _mm_unpackhi_epi8(bytes, zero));
            i += 16;
            to += 16;
        }
        if (i >= size)
            break;
#endif
        // The lead byte alone gives the sequence length, and the bytes after it are read
        // unchecked, hence the need for valid input.
        const unsigned c = in[i];
        if (c < 0x80) {
            *to++ = char16_t(c);
            i += 1;
        } else if (c < 0xE0) {
            *to++ = char16_t(((c & 0x1F) << 6) | (in[i + 1] & 0x3F));
            i += 2;
        } else if (c < 0xF0) {
            const unsigned unit =
                ((c & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F);
            if (unit >= 0xD800 && unit <= 0xDFFF)
                return -1;
            *to++ = char16_t(unit);
            i += 3;
        } else {
            // Beyond U+FFFF a surrogate pair is written: U+1F600 leaves 0xF600, giving 0xD83D and
            // 0xDE00.
            const unsigned point = ((c & 0x07) << 18) | ((in[i + 1] & 0x3F) << 12) |
                                   ((in[i + 2] & 0x3F) << 6) | (in[i + 3] & 0x3F);
            *to++ = char16_t(0xD800 + ((point - 0x10000) >> 10));
            *to++ = char16_t(0xDC00 + ((point - 0x10000) & 0x3FF));
            i += 4;
        }
    }
    return to - out;
}

TextBlocks::TextBlocks(qsizetype expectedUnits)
    : m_nextSize(std::clamp<qsizetype>(expectedUnits, 64, kBlockUnits)) {}

QString TextBlocks::text(std::string_view utf8) {
    const auto length = qsizetype(utf8.size());
    if (length == 0)
        return {};
    if (length > kLongText)
        return QString::fromUtf8(utf8.data(), length);
    // A text takes at most as many units as it has bytes, and one more for the terminating null
    // every QString keeps.
    if (!m_block.d_ptr() || m_used + length + 1 > m_block.size) {
        // The old block is only let go here; strings cut from it keep it alive.
        QString fresh(std::max(m_nextSize, length + 1), Qt::Uninitialized);
        m_block = std::move(fresh.data_ptr());
        m_used = 0;
        m_nextSize = kBlockUnits;
    }
    char16_t *start = m_block.data() + m_used;
    const qsizetype units = utf8ToUtf16(utf8, start);
    // `m_used` has not moved, so the next text overwrites whatever was partly written.
    if (units < 0)
        return QString::fromUtf8(utf8.data(), length);
    start[units] = u'\0';
    m_used += units + 1;
    // The pointer built below adopts a reference without adding one, so it is taken here.
    m_block.d_ptr()->ref();
    return QString(QString::DataPointer(m_block.d_ptr(), start, units));
}

TextBlocks *TextBlocks::current() {
    return t_current;
}

// Remembers the outer scope's blocks, so scopes must end in reverse order on the same thread.
TextBlocks::Scope::Scope(TextBlocks &blocks)
    : m_previous(std::exchange(t_current, &blocks)) {}

TextBlocks::Scope::~Scope() {
    t_current = m_previous;
}

} // namespace quorvel

// SPDX-License-Identifier: Apache-2.0
#include "service/ReplyBodyDecoder.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUORVEL_HAVE_AVX2_PATH 1
#endif

namespace quorvel {

namespace {

// What an unscrambled ASCII character contributes to the base64 text.
enum : quint8 { kDrop = 0xFF, kPad = 0xFE };

constexpr quint8 base64Value(char32_t c) {
    if (c >= 'A' && c <= 'Z')
        return quint8(c - 'A');
    if (c >= 'a' && c <= 'z')
        return quint8(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return quint8(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    if (c == '=')
        return kPad;
    return kDrop;
}

char32_t unscramble(char32_t v, char32_t shift) {
    const char32_t down = v - shift;
    if (v >= shift && !(down >= 0xD800 && down <= 0xDFFF))
        return down;
    return v;
}

// Reads one UTF-8 scalar starting at p (a lead byte >= 0x80). Returns its length, or 0 when the
// bytes are not valid UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
int decodeScalar(const quint8 *p, const quint8 *end, char32_t &out) {
    const quint8 lead = p[0];
    auto cont = [&](int i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (!cont(1))
            return 0;
        out = char32_t(lead & 0x1F) << 6 | (p[1] & 0x3F);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        out = char32_t(lead & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        if (out < 0x800 || (out >= 0xD800 && out <= 0xDFFF))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        out = char32_t(lead & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 |
              char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
        if (out < 0x10000 || out > 0x10FFFF)
            return 0;
        return 4;
    }
    return 0;
}

#ifdef QUORVEL_HAVE_AVX2_PATH
// The bytes of `raw` that are not base64 digits once shifted down by `shiftBy`, as bits; the
// shifted bytes and their high nibbles come back for decoding.
__attribute__((target("avx2"), always_inline)) inline quint32
notDigits(__m256i raw, __m256i shiftBy, __m256i &input, __m256i &high) {
    // Which bytes are base64 digits, by a lookup on each nibble (Muła and Lemire's method);
    // "=" and bytes past ASCII are not.
    const __m256i lowTable =
        _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                         0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                         0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highTable =
        _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    input = _mm256_sub_epi8(
        raw, _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(raw, shiftBy), raw), shiftBy));
    high = _mm256_and_si256(_mm256_srli_epi32(input, 4), nibble);
    const __m256i low = _mm256_and_si256(input, nibble);
    const __m256i classes =
        _mm256_and_si256(_mm256_shuffle_epi8(lowTable, low), _mm256_shuffle_epi8(highTable, high));
    const auto digitMask =
        quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(classes, _mm256_setzero_si256())));
    return ~digitMask | quint32(_mm256_movemask_epi8(raw));
}

// Decodes whole quads of base64 digits from `p` on, 32 characters at a time, after shifting
// each byte down by `shift` (0 when ASCII does not shift). An ASCII character that `ascii`
// drops (a line break) is stepped over, one in a block of 32 digits or one between whole quads;
// anything else ends the run,
// as does having fewer than 32 characters or 32 bytes of room left. Writes past the bytes it
// decodes, within `limit`.
__attribute__((target("avx2"))) void decodeRunAvx2(const quint8 *&p, const quint8 *end,
                                                   quint8 *&out, const quint8 *limit, quint8 shift,
                                                   const quint8 *ascii) {
    const __m256i shiftBy = _mm256_set1_epi8(char(shift));

    const __m256i rollTable =
        _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                         -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    // Loaded at 32 - k, a mask of the bytes from k on.
    alignas(64) static constexpr std::array<quint8, 64> kFrom = [] {
        std::array<quint8, 64> bytes{};
        for (int i = 32; i < 64; ++i)
            bytes[size_t(i)] = 0xFF;
        return bytes;
    }();
    while (end - p >= 32 && limit - out >= 32) {
        __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        __m256i input;
        __m256i high;
        quint32 notDigit = notDigits(raw, shiftBy, input, high);
        int skipped = 0;
        if (notDigit != 0 && end - p >= 33) {
            // One line break within the block: the 32 digits around it decode at once.
            const int at = __builtin_ctz(notDigit);
            if (p[at] < 0x80 && ascii[p[at]] == kDrop) {
                const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 1));
                const __m256i from =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kFrom.data() + 32 - at));
                const __m256i joined = _mm256_blendv_epi8(raw, after, from);
                __m256i joinedInput;
                __m256i joinedHigh;
                if (notDigits(joined, shiftBy, joinedInput, joinedHigh) == 0) {
                    raw = joined;
                    input = joinedInput;
                    high = joinedHigh;
                    notDigit = 0;
                    skipped = 1;
                }
            }
        }
        const int run = (notDigit == 0 ? 32 : __builtin_ctz(notDigit)) & ~3;
        if (run == 0) {
            if (*p < 0x80 && ascii[*p] == kDrop) {
                ++p;
                continue;
            }
            return;
        }

        const __m256i slash = _mm256_cmpeq_epi8(input, _mm256_set1_epi8('/'));
        const __m256i values =
            _mm256_add_epi8(input, _mm256_shuffle_epi8(rollTable, _mm256_add_epi8(slash, high)));
        // Four sextets to three bytes in each 32-bit lane, then the lanes' bytes packed together.
        const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
        const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i bytes = _mm256_shuffle_epi8(
            words, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0,
                                    6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
        const __m256i packed =
            _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), packed);
        p += run + skipped;
        out += std::ptrdiff_t(run / 4) * 3;
        if (run < 32) {
            if (*p < 0x80 && ascii[*p] == kDrop) {
                ++p;
                continue;
            }
            return;
        }
    }
}

bool hasAvx2() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}
#endif

} // namespace

ReplyBodyDecoder::ReplyBodyDecoder(const QByteArray &body, int offset)
    : m_p(reinterpret_cast<const quint8 *>(body.constData()))
    , m_end(m_p + body.size())
    , m_shift(char32_t(qMax(offset, 0))) {
    // One table for every ASCII byte: its unscrambled base64 value, padding, or nothing.
    for (char32_t c = 0; c < 128; ++c)
        m_ascii[c] = base64Value(unscramble(c, m_shift));
#ifdef QUORVEL_HAVE_AVX2_PATH
    m_avx2 = hasAvx2();
#endif
}

// Returns false as soon as the text can no longer be well formed. read() calls this for every
// character its block paths leave, which is every character once the offset takes the text past
// ASCII: `inline` (here and on finishQuad) keeps it in that loop rather than behind a call.
inline bool ReplyBodyDecoder::put(quint8 value, quint8 *&out) {
    if (value == kPad) {
        // Padding may fill the last one or two places of a quad, never more.
        if (m_inQuad < 2)
            return false;
        ++m_padding;
        ++m_inQuad;
        if (m_inQuad == 4)
            finishQuad(out);
        return true;
    }
    if (m_padding > 0 || m_afterPadding)
        return false;
    m_quad = m_quad << 6 | value;
    if (++m_inQuad == 4)
        finishQuad(out);
    return true;
}

inline void ReplyBodyDecoder::finishQuad(quint8 *&out) {
    const quint32 bits = m_quad << (6 * m_padding);
    *out++ = quint8(bits >> 16);
    if (m_padding < 2)
        *out++ = quint8(bits >> 8);
    if (m_padding < 1)
        *out++ = quint8(bits);
    m_afterPadding = m_padding > 0;
    m_padding = 0;
    m_quad = 0;
    m_inQuad = 0;
}

qsizetype ReplyBodyDecoder::read(char *outChars, qsizetype room) {
    auto *out = reinterpret_cast<quint8 *>(outChars);
    quint8 *const begin = out;
    quint8 *const limit = out + room;
    const quint8 *p = m_p;
    const quint8 *const end = m_end;
    while (p < end && limit - out >= 3) {
        // Most of a reply is whole quads of plain ASCII between line breaks: a block of
        // characters that are all base64 digits decodes at once.
        if (m_inQuad == 0 && !m_afterPadding) {
#ifdef QUORVEL_HAVE_AVX2_PATH
            if (m_avx2)
                decodeRunAvx2(p, end, out, limit, m_asciiShift, m_ascii.data());
#endif
            while (end - p >= 8 && limit - out >= 6) {
                quint64 word;
                std::memcpy(&word, p, 8);
                if (word & 0x8080808080808080ULL)
                    break;
                const quint32 a = m_ascii[p[0]], b = m_ascii[p[1]], c = m_ascii[p[2]],
                              d = m_ascii[p[3]], e = m_ascii[p[4]], f = m_ascii[p[5]],
                              g = m_ascii[p[6]], h = m_ascii[p[7]];
                if ((a | b | c | d | e | f | g | h) & 0xC0)
                    break;
                const quint32 first = a << 18 | b << 12 | c << 6 | d;
                const quint32 second = e << 18 | f << 12 | g << 6 | h;
                out[0] = quint8(first >> 16);
                out[1] = quint8(first >> 8);
                out[2] = quint8(first);
                out[3] = quint8(second >> 16);
                out[4] = quint8(second >> 8);
                out[5] = quint8(second);
                out += 6;
                p += 8;
            }
            if (p >= end || limit - out < 3)
                break;
        }
        char32_t scalar = *p;
        int length = 1;
        quint8 value;
        if (scalar < 0x80) {
            value = m_ascii[scalar];
        } else {
            length = decodeScalar(p, end, scalar);
            if (length == 0) {
                m_fault = "the reply is not valid UTF-8";
                break;
            }
            const char32_t plain = unscramble(scalar, m_shift);
            value = plain < 128 ? base64Value(plain) : quint8(kDrop);
        }
        if (value != kDrop && !put(value, out)) {
            m_fault = "the reply is not well-formed base64";
            break;
        }
        p += length;
    }
    m_p = p;
    if (!m_fault && p == end && m_inQuad != 0)
        m_fault = "the reply's base64 text is cut short";
    return out - begin;
}

} // namespace quorvel

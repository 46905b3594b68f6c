#include "service/ReplyPipeline.h"

#include <QThread>
#include <QThreadPool>

#include <array>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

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
// Decodes whole quads of base64 digits from `p` on, 32 characters at a time, after shifting
// each byte down by `shift` (0 when ASCII does not shift). A single ASCII character that
// `ascii` drops (a line break) is stepped over between whole quads; anything else ends the run,
// as does having fewer than 32 characters or 32 bytes of room left. Writes past the bytes it
// decodes, within `limit`.
__attribute__((target("avx2"))) void decodeRunAvx2(const quint8 *&p, const quint8 *end,
                                                   quint8 *&out, const quint8 *limit, quint8 shift,
                                                   const quint8 *ascii) {
    const __m256i shiftBy = _mm256_set1_epi8(char(shift));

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
    const __m256i rollTable =
        _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                         -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    while (end - p >= 32 && limit - out >= 32) {
        const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const __m256i input = _mm256_sub_epi8(
            raw, _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(raw, shiftBy), raw), shiftBy));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(input, 4), nibble);
        const __m256i low = _mm256_and_si256(input, nibble);
        const __m256i classes = _mm256_and_si256(_mm256_shuffle_epi8(lowTable, low),
                                                 _mm256_shuffle_epi8(highTable, high));
        const auto digitMask =
            quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(classes, _mm256_setzero_si256())));
        const quint32 notDigit = ~digitMask | quint32(_mm256_movemask_epi8(raw));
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
        p += run;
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

// Decodes a reply body to its JSON bytes, as many at a time as the caller has room for. The
// base64 text must be well formed: "=" only as the final padding of the last quad, and a
// length that is a multiple of four.
class BodyDecoder {
public:
    BodyDecoder(const QByteArray &body, int offset)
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

    // Writes decoded bytes at `out`, at most `room` of them, and returns how many. Stops early
    // only when fewer than three bytes of room are left, at the end or at a fault.
    qsizetype read(char *out, qsizetype room);

    bool atEnd() const {
        return m_p == m_end && !m_fault;
    }
    // Why the body does not decode, once read() has found out; null until then.
    const char *fault() const {
        return m_fault;
    }

private:
    bool put(quint8 value, quint8 *&out);
    void finishQuad(quint8 *&out);

    const quint8 *m_p;
    const quint8 *m_end;
    char32_t m_shift;
    // ASCII bytes shift down only when the offset is below 128.
    quint8 m_asciiShift = m_shift < 128 ? quint8(m_shift) : 0;
    bool m_avx2 = false;
    std::array<quint8, 128> m_ascii{};
    quint32 m_quad = 0;
    int m_inQuad = 0;
    int m_padding = 0;
    bool m_afterPadding = false;
    const char *m_fault = nullptr;
};

// Returns false as soon as the text can no longer be well formed.
bool BodyDecoder::put(quint8 value, quint8 *&out) {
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

void BodyDecoder::finishQuad(quint8 *&out) {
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

qsizetype BodyDecoder::read(char *outChars, qsizetype room) {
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

ServiceError cannotDecode(const char *why) {
    return ServiceError::cannotDecodeRawData(QString::fromLatin1(why));
}

} // namespace

Expected<QByteArray, ServiceError> unscrambleReplyBody(const QByteArray &body, int offset) {
    BodyDecoder decoder(body, offset);
    // Every three bytes of output take at least four characters of input; keep room for the
    // JSON reader to parse the result in place.
    QByteArray decoded;
    decoded.resize(body.size() / 4 * 3 + 3 + jsonPadding());
    const qsizetype size = decoder.read(decoded.data(), decoded.size());
    if (decoder.fault())
        return cannotDecode(decoder.fault());
    // Keep the padding as spare capacity rather than as content.
    decoded.resize(size);
    return decoded;
}

namespace {

// Text with spare bytes past its end, so that the JSON reader may parse any prefix in place.
struct TextBuffer {
    std::unique_ptr<char[]> bytes;
    qsizetype size = 0;
    qsizetype capacity = 0;

    void reserve(qsizetype wanted) {
        if (wanted <= capacity)
            return;
        wanted = qMax(wanted, capacity + capacity / 2);
        auto grown = std::make_unique_for_overwrite<char[]>(size_t(wanted + jsonPadding()));
        if (size > 0)
            std::memcpy(grown.get(), bytes.get(), size_t(size));
        bytes = std::move(grown);
        capacity = wanted;
    }
    char *data() const { return bytes.get(); }
};

// Finds the `files` array of the envelope's `data` object at the start of the JSON text, fed
// to it as it arrives. It follows strings, escapes and nesting exactly; what it cannot be sure
// of, it gives up on, and the reply is then read whole.
class HeadScanner {
public:
    enum class Result { NeedMore, Found, GiveUp };

    // Scans text[from, size); on Found, `at` is the index of the array's "[".
    Result scan(const char *text, qsizetype from, qsizetype size, qsizetype &at);

private:
    enum class Key { Other, Data, Files };

    int m_depth = 0;
    bool m_started = false;
    bool m_inString = false;
    bool m_escaped = false;
    bool m_stringIsPlain = true;
    std::array<char, 5> m_string{};
    qsizetype m_stringLength = 0;
    bool m_lastWasString = false;
    Key m_lastString = Key::Other;
    Key m_key = Key::Other;
    bool m_afterColon = false;
    bool m_inData = false;
};

HeadScanner::Result HeadScanner::scan(const char *text, qsizetype from, qsizetype size,
                                      qsizetype &at) {
    for (qsizetype i = from; i < size; ++i) {
        const char c = text[i];
        if (m_inString) {
            if (m_escaped) {
                m_escaped = false;
            } else if (c == '\\') {
                // An escaped key may still name "data" or "files": leave it to the whole reader.
                m_escaped = true;
                m_stringIsPlain = false;
            } else if (c == '"') {
                m_inString = false;
                m_lastWasString = true;
                const std::string_view string(m_string.data(), size_t(m_stringLength));
                m_lastString = !m_stringIsPlain    ? Key::Other
                               : string == "data"  ? Key::Data
                               : string == "files" ? Key::Files
                                                   : Key::Other;
            } else if (m_stringLength < qsizetype(m_string.size())) {
                m_string[size_t(m_stringLength++)] = c;
            } else {
                m_stringIsPlain = false;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        if (!m_started && c != '{')
            return Result::GiveUp;
        m_started = true;
        const bool afterColon = m_afterColon;
        const bool lastWasString = m_lastWasString;
        m_afterColon = false;
        m_lastWasString = false;
        switch (c) {
        case '"':
            m_inString = true;
            m_stringIsPlain = true;
            m_stringLength = 0;
            break;
        case ':':
            m_key = lastWasString ? m_lastString : Key::Other;
            m_afterColon = true;
            break;
        case '{':
            if (afterColon && m_key == Key::Data && m_depth == 1)
                m_inData = true;
            ++m_depth;
            break;
        case '[':
            if (afterColon && m_key == Key::Files && m_depth == 2 && m_inData) {
                at = i;
                return Result::Found;
            }
            ++m_depth;
            break;
        case '}':
        case ']':
            if (--m_depth <= 1 && m_inData)
                return Result::GiveUp; // `data` closed without a `files` array
            if (m_depth <= 0)
                return Result::GiveUp;
            break;
        default:
            break;
        }
    }
    return Result::NeedMore;
}

// The index of the "]" that closes the array whose elements start at text[from], following
// strings and nesting exactly; -1 when the text ends first.
qsizetype findArrayEnd(const char *text, qsizetype from, qsizetype size) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = from; i < size; ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (depth == 0)
                return c == ']' ? i : -1;
            --depth;
        }
    }
    return -1;
}

bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The index of the next "," between a "}" and a "{" (spaces allowed around it) from
// text[from] on; -1 when there is none yet.
qsizetype findEntryBoundary(const char *text, qsizetype from, qsizetype size) {
    for (qsizetype at = from; at < size;) {
        const void *brace = std::memchr(text + at, '}', size_t(size - at));
        if (!brace)
            return -1;
        qsizetype i = static_cast<const char *>(brace) - text + 1;
        while (i < size && isJsonSpace(text[i]))
            ++i;
        if (i < size && text[i] == ',') {
            const qsizetype comma = i++;
            while (i < size && isJsonSpace(text[i]))
                ++i;
            if (i < size && text[i] == '{')
                return comma;
        }
        at = static_cast<const char *>(brace) - text + 1;
    }
    return -1;
}

// Where a search for a boundary should resume once more text is there: at the last "}" in
// text[from, size), or at `size` when there is none.
qsizetype lastBrace(const char *text, qsizetype from, qsizetype size) {
    for (qsizetype i = size - 1; i >= from; --i) {
        if (text[i] == '}')
            return i;
    }
    return size;
}

// One run of `files` entries as the text of a JSON array.
struct Piece {
    int index = 0;
    TextBuffer text;
    qsizetype begin = 0; // the "[" that opens it
    qsizetype length = 0;
};

// Cuts the decoded text into pieces. Pieces end where entries meet ("},{"), a guess that the
// piece's own parse confirms: a cut inside a string or a nested array leaves a piece that is
// not valid JSON, and the reply is then read whole. Used by one thread at a time.
class PieceCutter {
public:
    PieceCutter(const QByteArray &body, int offset, qsizetype pieceSize)
        : m_decoder(body, offset)
        , m_pieceSize(pieceSize)
        , m_step(qMax<qsizetype>(pieceSize / 8, 256)) {
        m_current.reserve(pieceSize + pieceSize / 2 + m_step);
    }

    // Decodes until the next piece is cut; false when the reply cannot be read in pieces.
    bool next(std::vector<Piece> &ready);
    bool done() const { return m_done; }

    // Once done: the envelope's text with `files` left empty.
    QByteArray frame() const { return m_head + m_tail; }

private:
    bool finish(std::vector<Piece> &ready);
    Piece cut(qsizetype end);

    BodyDecoder m_decoder;
    qsizetype m_pieceSize;
    qsizetype m_step;
    TextBuffer m_current;
    HeadScanner m_headScanner;
    bool m_inEntries = false;
    bool m_done = false;
    qsizetype m_pieceBegin = 0;
    qsizetype m_searchFrom = 0;
    int m_pieces = 0;
    QByteArray m_head;
    QByteArray m_tail;
};

bool PieceCutter::next(std::vector<Piece> &ready) {
    for (;;) {
        m_current.reserve(m_current.size + m_step);
        const qsizetype from = m_current.size;
        m_current.size += m_decoder.read(m_current.data() + from, m_current.capacity - from);
        if (m_decoder.fault())
            return false;
        const char *text = m_current.data();
        if (!m_inEntries) {
            qsizetype at = 0;
            const auto result = m_headScanner.scan(text, from, m_current.size, at);
            if (result == HeadScanner::Result::GiveUp)
                return false;
            if (result == HeadScanner::Result::Found) {
                m_inEntries = true;
                m_head = QByteArray(text, at + 1);
                m_pieceBegin = at;
                m_searchFrom = at + m_pieceSize;
            } else if (m_current.size > 4 * m_pieceSize) {
                return false; // a head this long is no listing worth cutting
            }
        }
        if (m_inEntries) {
            const qsizetype comma =
                findEntryBoundary(text, qMax(m_searchFrom, m_pieceBegin), m_current.size);
            if (comma >= 0) {
                ready.push_back(cut(comma));
                return true;
            }
            // A boundary may straddle what is decoded next: look again from the last "}".
            m_searchFrom = qMax(m_searchFrom, lastBrace(text, m_searchFrom, m_current.size));
        }
        if (m_decoder.atEnd()) {
            if (!m_inEntries)
                return false;
            // Whatever is left is cut smaller, so that the pieces share out evenly and the last
            // one, which is scanned character by character for its end, is short.
            const qsizetype comma = findEntryBoundary(
                text, m_pieceBegin + qMax<qsizetype>(m_pieceSize / 16, 1), m_current.size);
            if (comma >= 0) {
                ready.push_back(cut(comma));
                return true;
            }
            return finish(ready);
        }
    }
}

// Ends the current piece at the "," at text[end], which becomes its "]"; the rest of the text
// moves to a new buffer that starts with the next piece's "[".
Piece PieceCutter::cut(qsizetype end) {
    Piece piece;
    piece.index = m_pieces++;
    piece.begin = m_pieceBegin;
    piece.length = end + 1 - m_pieceBegin;
    TextBuffer rest;
    rest.reserve(m_pieceSize + m_pieceSize / 2 + m_step);
    const qsizetype remaining = m_current.size - (end + 1);
    rest.reserve(remaining + 1 + m_step);
    rest.data()[0] = '[';
    std::memcpy(rest.data() + 1, m_current.data() + end + 1, size_t(remaining));
    rest.size = remaining + 1;
    m_current.data()[end] = ']';
    piece.text = std::move(m_current);
    m_current = std::move(rest);
    m_pieceBegin = 0;
    m_searchFrom = m_pieceSize;
    return piece;
}

bool PieceCutter::finish(std::vector<Piece> &ready) {
    const qsizetype end = findArrayEnd(m_current.data(), m_pieceBegin + 1, m_current.size);
    if (end < 0)
        return false;
    m_tail = QByteArray(m_current.data() + end, m_current.size - end);
    Piece last;
    last.index = m_pieces++;
    last.begin = m_pieceBegin;
    last.length = end + 1 - m_pieceBegin;
    last.text = std::move(m_current);
    ready.push_back(std::move(last));
    m_done = true;
    return true;
}

// What the threads reading one listing share. The thread that holds the cutter decodes; the
// others read pieces meanwhile, so whoever is free does whatever is next.
struct ListingWork {
    ListingWork(const QByteArray &body, int offset, qsizetype pieceSize)
        : body(body)
        , cutter(this->body, offset, pieceSize) {}

    QByteArray body; // a shared copy, so that the work never outlives its text
    PieceCutter cutter;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Piece> queue;
    bool cutting = false;
    // The cutter's own state belongs to the thread cutting; this is what the others may read.
    bool cutDone = false;
    int reading = 0;
    bool failed = false;
    // Entries go straight to their place in `files`, which is sized from the first piece;
    // pieces past what it has room for wait in `overflow` and are appended at the end.
    QList<FileInfo> files;
    std::vector<qsizetype> counts;  // by piece, once parsed; -1 before
    std::vector<qsizetype> offsets; // by piece, once all before it are parsed
    qsizetype counted = 0;
    std::map<int, QList<FileInfo>> overflow;

    bool cuttingOver() const { return failed || cutDone; }

    // Reads pieces and cuts new ones until nothing is left to do; with `toTheEnd`, also waits
    // until every piece has been read.
    void run(bool toTheEnd) {
        std::unique_lock lock(mutex);
        for (;;) {
            // Cutting stays a piece ahead, so that a thread done reading never waits for the
            // other to finish cutting.
            if (!cuttingOver() && !cutting && queue.size() < 2) {
                cutting = true;
                lock.unlock();
                std::vector<Piece> cut;
                const bool ok = cutter.next(cut);
                const bool done = cutter.done();
                lock.lock();
                cutting = false;
                cutDone = done;
                if (!ok)
                    failed = true;
                for (auto &piece : cut)
                    queue.push_back(std::move(piece));
                changed.notify_all();
                continue;
            }
            if (!failed && !queue.empty()) {
                Piece piece = std::move(queue.front());
                queue.erase(queue.begin());
                ++reading;
                lock.unlock();
                const bool read =
                    readFileInfoPiece(piece.text.data() + piece.begin, piece.length,
                                      [&](qsizetype count) { return place(piece, count); });
                piece.text = {};
                lock.lock();
                --reading;
                if (!read)
                    failed = true;
                changed.notify_all();
                continue;
            }
            const bool idle = !cutting && (failed || queue.empty()) && cuttingOver();
            if (idle && (!toTheEnd || reading == 0))
                return;
            changed.wait(lock);
        }
    }

    // Where the `count` entries of a parsed piece are to be read: once every piece before it
    // is parsed, its offset is known. Pieces are taken in order, so the earliest piece not yet
    // parsed is always in the hands of a thread that does not wait here.
    FileInfo *place(const Piece &piece, qsizetype count) {
        std::unique_lock lock(mutex);
        // Between pieces a "," stood where the next piece's "[" is: an empty piece after the
        // first means an array that ends in ",".
        if (piece.index > 0 && count == 0)
            failed = true;
        if (failed) {
            changed.notify_all();
            return nullptr;
        }
        if (piece.index == 0) {
            // The first piece tells how dense the entries are; room for a good deal more than
            // the whole body's worth costs only address space.
            const double perByte = double(count) / double(qMax<qsizetype>(piece.length, 1));
            files.reserve(qsizetype(perByte * double(body.size()) * 0.75 * 1.25) + 16);
        }
        if (size_t(piece.index) >= counts.size())
            counts.resize(size_t(piece.index) + 1, -1);
        counts[size_t(piece.index)] = count;
        while (offsets.size() < counts.size() && counts[offsets.size()] >= 0) {
            offsets.push_back(counted);
            counted += counts[offsets.size() - 1];
        }
        changed.notify_all();
        changed.wait(lock, [&] { return failed || size_t(piece.index) < offsets.size(); });
        if (failed)
            return nullptr;
        const qsizetype offset = offsets[size_t(piece.index)];
        if (offset + count > files.capacity()) {
            QList<FileInfo> &entries = overflow[piece.index];
            entries.resize(count);
            return entries.data();
        }
        // Growing within the reserved room moves nothing, so other threads may go on writing
        // to the entries they were given.
        if (files.size() < offset + count)
            files.resize(offset + count);
        return files.data() + offset;
    }
};

} // namespace

std::optional<ApiResponse<ViewAllData>> readListingInPieces(const QByteArray &body, int offset,
                                                            qsizetype pieceSize) {
    auto work = std::make_shared<ListingWork>(body, offset, qMax<qsizetype>(pieceSize, 64));
    // One more thread pays even on two cores: decoding and parsing overlap. The helper may
    // start late or never; the caller then does all the work itself.
    if (QThread::idealThreadCount() > 1)
        QThreadPool::globalInstance()->tryStart([work] { work->run(false); });
    work->run(true);

    std::lock_guard lock(work->mutex);
    if (work->failed || !work->cutDone)
        return std::nullopt;
    for (auto &[index, entries] : work->overflow)
        work->files.append(std::move(entries));
    return readListingFrame(work->cutter.frame(), std::move(work->files));
}

Expected<ApiResponse<ViewAllData>, ServiceError>
decodeListingReply(const QByteArray &body, int offset, qsizetype pieceSize) {
    if (auto listing = readListingInPieces(body, offset, pieceSize))
        return std::move(*listing);
    return decodeWholeReply<ViewAllData>(body, offset);
}

} // namespace quorvel

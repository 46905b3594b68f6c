#include "service/ReplyPipeline.h"

#include <array>
#include <cstring>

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

// Accumulates base64 values into bytes, enforcing a well-formed text: "=" only as the final
// padding of the last quad, and a length that is a multiple of four.
class Base64Sink {
public:
    explicit Base64Sink(quint8 *out)
        : m_begin(out)
        , m_out(out) {}

    // Returns false as soon as the text can no longer be well formed.
    bool put(quint8 value) {
        if (value == kPad) {
            // Padding may fill the last one or two places of a quad, never more.
            if (m_inQuad < 2)
                return false;
            ++m_padding;
            ++m_inQuad;
            if (m_inQuad == 4)
                finishQuad();
            return true;
        }
        if (m_padding > 0 || m_afterPadding)
            return false;
        m_quad = m_quad << 6 | value;
        if (++m_inQuad == 4)
            finishQuad();
        return true;
    }

    bool finish() const { return m_inQuad == 0; }
    qsizetype size() const { return m_out - m_begin; }

private:
    void finishQuad() {
        const quint32 bits = m_quad << (6 * m_padding);
        *m_out++ = quint8(bits >> 16);
        if (m_padding < 2)
            *m_out++ = quint8(bits >> 8);
        if (m_padding < 1)
            *m_out++ = quint8(bits);
        m_afterPadding = m_padding > 0;
        m_padding = 0;
        m_quad = 0;
        m_inQuad = 0;
    }

    quint8 *m_begin;
    quint8 *m_out;
    quint32 m_quad = 0;
    int m_inQuad = 0;
    int m_padding = 0;
    bool m_afterPadding = false;
};

ServiceError cannotDecode(const char *why) {
    return ServiceError::cannotDecodeRawData(QString::fromLatin1(why));
}

} // namespace

Expected<QByteArray, ServiceError> unscrambleReplyBody(const QByteArray &body, int offset) {
    const auto shift = char32_t(qMax(offset, 0));

    // One table for every ASCII byte: its unscrambled base64 value, padding, or nothing.
    std::array<quint8, 128> ascii{};
    for (char32_t c = 0; c < 128; ++c)
        ascii[c] = base64Value(unscramble(c, shift));

    // Every three bytes of output take at least four characters of input; keep room for the
    // JSON reader to parse the result in place.
    QByteArray decoded;
    decoded.resize(body.size() / 4 * 3 + 3 + jsonPadding());
    Base64Sink sink(reinterpret_cast<quint8 *>(decoded.data()));

    const auto *p = reinterpret_cast<const quint8 *>(body.constData());
    const auto *end = p + body.size();
    while (p < end) {
        // Most replies are ASCII: take eight bytes at once while they are.
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            for (int i = 0; i < 8; ++i) {
                const quint8 value = ascii[p[i]];
                if (value != kDrop && !sink.put(value))
                    return cannotDecode("the reply is not well-formed base64");
            }
            p += 8;
        }
        if (p >= end)
            break;
        char32_t scalar = *p;
        int length = 1;
        if (scalar >= 0x80) {
            length = decodeScalar(p, end, scalar);
            if (length == 0)
                return cannotDecode("the reply is not valid UTF-8");
        }
        const char32_t plain = unscramble(scalar, shift);
        const quint8 value = plain < 128 ? base64Value(plain) : quint8(kDrop);
        if (value != kDrop && !sink.put(value))
            return cannotDecode("the reply is not well-formed base64");
        p += length;
    }
    if (!sink.finish())
        return cannotDecode("the reply's base64 text is cut short");

    // Keep the padding as spare capacity rather than as content.
    decoded.resize(sink.size());
    return decoded;
}

} // namespace quorvel

#include "service/Scrambling.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

namespace quorvel {

namespace {

bool isSurrogate(char32_t v) {
    return v >= 0xD800 && v <= 0xDFFF;
}

} // namespace

QString plusDecode(QStringView text, int offset) {
    const auto shift = char32_t(offset);
    QString out;
    out.reserve(text.size());
    for (char32_t v : text.toUcs4()) {
        if (offset >= 0 && v >= shift && !isSurrogate(v - shift))
            v -= shift;
        out.append(QChar::fromUcs4(v));
    }
    return out;
}

QByteArray plusEncode(QByteArrayView utf8, int offset) {
    const auto shift = char32_t(offset);
    const QString text = QString::fromUtf8(utf8);
    QString out;
    out.reserve(text.size());
    for (char32_t v : text.toUcs4()) {
        const char32_t up = v + shift;
        // Only shift where unscrambling gives the scalar back.
        if (offset >= 0 && up <= 0x10FFFF && !isSurrogate(up) && !isSurrogate(v))
            v = up;
        out.append(QChar::fromUcs4(v));
    }
    return out.toUtf8();
}

QByteArray scrambleReply(QByteArrayView json, int offset, int lineLength) {
    const QByteArray base64 = json.toByteArray().toBase64();
    if (lineLength <= 0)
        return plusEncode(base64, offset);
    QByteArray lines;
    lines.reserve(base64.size() + base64.size() / lineLength + 1);
    for (qsizetype at = 0; at < base64.size(); at += lineLength) {
        lines.append(base64.mid(at, lineLength));
        lines.append('\n');
    }
    return plusEncode(lines, offset);
}

} // namespace quorvel

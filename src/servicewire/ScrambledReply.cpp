// SPDX-License-Identifier: Apache-2.0
#include "servicewire/ScrambledReply.h"

#include <QString>

namespace quorvel {

namespace {

// Builds reply text in the service's wire form: scrambleReply() encodes the JSON as base64, breaks
// it into lines and passes it to plusEncode(), which shifts the characters.
constexpr char32_t kLastScalar = 0x10FFFF;

bool isSurrogate(char32_t value) {
    return value >= 0xD800 && value <= 0xDFFF;
}

} // namespace

QByteArray plusEncode(QByteArrayView utf8, int offset) {
    // Returned byte for byte, without the trip through UTF-16.
    if (offset <= 0)
        return utf8.toByteArray();
    const auto shift = char32_t(offset);
    std::u32string scalars = QString::fromUtf8(utf8).toStdU32String();
    for (char32_t &scalar : scalars) {
        // With offset 3, "A" becomes "D"; with offset 1, U+D7FF would land on a surrogate and
        // stays.
        if (scalar <= kLastScalar - shift && !isSurrogate(scalar + shift))
            scalar += shift;
    }
    return QString::fromStdU32String(scalars).toUtf8();
}

QByteArray scrambleReply(QByteArrayView json, int offset, int lineLength) {
    const QByteArray base64 = json.toByteArray().toBase64();
    QByteArray text;
    if (lineLength <= 0) {
        text = base64;
    } else {
        // 100 characters in lines of 76 need 102 bytes.
        text.reserve(base64.size() + base64.size() / lineLength + 1);
        for (qsizetype at = 0; at < base64.size(); at += lineLength)
            text.append(base64.mid(at, lineLength)).append('\n');
    }
    return plusEncode(text, offset);
}

} // namespace quorvel

// SPDX-License-Identifier: Apache-2.0
#include "service/Scrambling.h"

#include <QList>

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
        // With an offset of 3, "D" becomes "A". U+0002 stays because the unsigned subtraction
        // would wrap, and U+E000 stays because U+DFFD is a surrogate.
        if (offset >= 0 && v >= shift && !isSurrogate(v - shift))
            v -= shift;
        out.append(QChar::fromUcs4(v));
    }
    return out;
}

} // namespace quorvel

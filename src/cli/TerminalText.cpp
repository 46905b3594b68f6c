// SPDX-License-Identifier: Apache-2.0
#include "cli/TerminalText.h"

using namespace Qt::StringLiterals;

namespace quorvel::cli {

namespace {

// Replaces characters that could steer a terminal with visible escapes, working on UTF-16 units.
// terminalSafe() returns text without such characters as it is and rebuilds the rest unit by unit.
bool isBidiControl(char16_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

QString terminalSafe(const QString &text) {
    const auto unsafe = [](QChar c) {
        return isControl(c.unicode()) || isBidiControl(c.unicode());
    };
    if (std::none_of(text.cbegin(), text.cend(), unsafe))
        return text;
    QString safe;
    safe.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (isControl(code))
            safe += u"\\x"_s + QString::number(code, 16).rightJustified(2, u'0').toUpper();
        else if (isBidiControl(code))
            safe += u"\\u"_s + QString::number(code, 16).rightJustified(4, u'0').toUpper();
        else
            safe += c;
    }
    return safe;
}

} // namespace quorvel::cli

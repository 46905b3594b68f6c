// SPDX-License-Identifier: Apache-2.0
#include "service/ListingScan.h"

#include <cstring>
#include <string_view>

namespace quorvel {

// Looks for the "[" of `files` directly inside the top-level `data` object and puts its index in
// `at`. All state lives in members, so a call may stop anywhere, even inside a string, provided
// the next one passes the previous `size` as `from`. The text may move between calls, as the
// current string is copied to m_string. In {"data":{"files":[ the depth goes from 0 to 1 to 2 and
// `at` becomes 17.
ListingHeadScanner::Result ListingHeadScanner::scan(const char *text, qsizetype from,
                                                    qsizetype size, qsizetype &at) {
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
                // Too long for m_string, so the kept prefix must not be compared as if it were the
                // whole key.
                m_stringIsPlain = false;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        if (!m_started && c != '{')
            return Result::GiveUp;
        m_started = true;
        // Both flags hold for one token only, so a value counts as a key's only right after its
        // colon. Whitespace was skipped above and does not clear them.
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
            // m_depth is still that of the enclosing container here: 1 means directly inside the
            // root.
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

// `from` must lie just past the opening "[", which is why depth 0 means inside that array.
// Brackets within strings are skipped. For {"a":[1]}] from 0 the result is 9; text that ends
// first, or a "}" at depth 0, gives -1.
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

namespace {

bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

// Returns the index of the comma, with whitespace allowed on either side of it. Strings are not
// tracked. A `from` at or past `size` gives -1, as does a boundary whose "{" has not been decoded
// yet.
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
        // Resumes right after this brace, since the next character may be the one that counts: in
        // "}},{" the second brace starts the boundary, and 2 is returned.
        at = static_cast<const char *>(brace) - text + 1;
    }
    return -1;
}

// Only blanks and a comma may separate the braces of a boundary, so one cut off by the end of the
// text can begin only at the last "}". Without any, `size` lets the next search start at the new
// text.
qsizetype lastBrace(const char *text, qsizetype from, qsizetype size) {
    for (qsizetype i = size - 1; i >= from; --i) {
        if (text[i] == '}')
            return i;
    }
    return size;
}

} // namespace quorvel

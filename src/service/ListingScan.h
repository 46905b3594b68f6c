// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QtGlobal>

#include <array>

namespace quorvel {

// The few structural facts about a listing's JSON text that reading it in pieces needs, found
// without parsing it. Each scan follows strings and nesting exactly or says it cannot tell.

// Finds the `files` array of the envelope's `data` object at the start of the JSON text, fed
// to it as it arrives. It follows strings, escapes and nesting exactly; what it cannot be sure
// of, it gives up on, and the reply is then read whole.
class ListingHeadScanner {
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

// The index of the "]" that closes the array whose elements start at text[from], following
// strings and nesting exactly; -1 when the text ends first.
qsizetype findArrayEnd(const char *text, qsizetype from, qsizetype size);

// The index of the next "," between a "}" and a "{" (spaces allowed around it) from
// text[from] on; -1 when there is none yet.
qsizetype findEntryBoundary(const char *text, qsizetype from, qsizetype size);

// Where a search for a boundary should resume once more text is there: at the last "}" in
// text[from, size), or at `size` when there is none.
qsizetype lastBrace(const char *text, qsizetype from, qsizetype size);

} // namespace quorvel

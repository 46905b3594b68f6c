// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <string_view>

namespace quorvel {

// Converts the short UTF-8 texts of a listing (names, share tokens) into QStrings that share a
// few large blocks of UTF-16 instead of one allocation each: a listing of 100,000 entries
// otherwise makes and later frees 100,000 small blocks, which cost more than converting them.
// Each string holds a reference to its block, so a block lives as long as any string cut from
// it; a string that is changed later detaches, or, once it is the block's last user, grows in
// place as any QString would.
class TextBlocks {
public:
    // `expectedUnits` sizes the first block, so that a few short texts do not pin a large one.
    explicit TextBlocks(qsizetype expectedUnits = kBlockUnits);
    TextBlocks(const TextBlocks &) = delete;
    TextBlocks &operator=(const TextBlocks &) = delete;

    // The text of `utf8`, which must be valid UTF-8 (as the JSON parser hands out).
    QString text(std::string_view utf8);

    // The blocks a record reader on this thread cuts its texts from; null when none is set.
    static TextBlocks *current();

    // Makes `blocks` current on this thread for the scope's lifetime.
    class Scope {
    public:
        explicit Scope(TextBlocks &blocks);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        TextBlocks *m_previous;
    };

    static constexpr qsizetype kBlockUnits = 32768;
    // Longer texts get an allocation of their own.
    static constexpr qsizetype kLongText = 1024;

private:
    QString::DataPointer m_block;
    qsizetype m_used = 0;
    qsizetype m_nextSize;
};

// UTF-8 to UTF-16 for valid UTF-8, runs of ASCII sixteen bytes at a time. Writes at most
// utf8.size() units to `out` and gives how many; -1 for a surrogate code point, which QString
// would replace rather than keep, or a leading byte order mark, which it would drop, so that the
// caller converts that text the usual way.
qsizetype utf8ToUtf16(std::string_view utf8, char16_t *out);

} // namespace quorvel

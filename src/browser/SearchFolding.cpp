// SPDX-License-Identifier: Apache-2.0
#include "browser/SearchFolding.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <array>
#include <atomic>

namespace quorvel {

namespace {

// A character that normalisation leaves alone wherever it stands (composed already, combining
// with nothing before it, no combining class) and whose full folding is one such character. A
// name made of these folds character by character: composing it first changes nothing, folding
// does not depend on the neighbours, and the folded text is composed as it stands. Nearly every
// character of every name is one, so the search rarely needs ICU's slower whole-text path.
bool staysAlone(char32_t c) {
    return u_getCombiningClass(UChar32(c)) == 0 &&
           u_getIntPropertyValue(UChar32(c), UCHAR_NFC_QUICK_CHECK) == UNORM_YES;
}

// What folding does to each UTF-16 unit, found out from ICU the first time the unit is seen:
// 0 not yet known, else kKnown with kAlone and the folded unit when the unit stays alone.
class FoldTable {
public:
    static constexpr quint32 kKnown = 1u << 16;
    static constexpr quint32 kAlone = 1u << 17;

    explicit FoldTable(bool turkic)
        : m_options(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT) {}

    quint32 entry(char16_t unit) const {
        const quint32 known = m_entries[unit].load(std::memory_order_relaxed);
        return known ? known : learn(unit);
    }

private:
    quint32 learn(char16_t unit) const {
        quint32 entry = kKnown;
        if (!QChar::isSurrogate(unit) && staysAlone(unit)) {
            UChar folded[4];
            UErrorCode status = U_ZERO_ERROR;
            const UChar source = unit;
            const int32_t length = u_strFoldCase(folded, 4, &source, 1, m_options, &status);
            if (U_SUCCESS(status) && length == 1 && !QChar::isSurrogate(folded[0]) &&
                staysAlone(folded[0]))
                entry |= kAlone | folded[0];
        }
        // Every thread that learns a unit learns the same entry, so a race costs nothing.
        m_entries[unit].store(entry, std::memory_order_relaxed);
        return entry;
    }

    const uint32_t m_options;
    mutable std::array<std::atomic<quint32>, 0x10000> m_entries{};
};

const FoldTable &foldTable(bool turkic) {
    static const FoldTable plain(false);
    static const FoldTable turkish(true);
    return turkic ? turkish : plain;
}

// Appends the folding of `text` to `out` unit by unit; false, with `out` as it was, when some
// unit does not stay alone.
bool appendFoldedAlone(QStringView text, const FoldTable &table, QString &out) {
    const qsizetype start = out.size();
    out.resize(start + text.size());
    QChar *to = out.data() + start;
    for (QChar c : text) {
        const quint32 entry = table.entry(c.unicode());
        if (!(entry & FoldTable::kAlone)) {
            out.truncate(start);
            return false;
        }
        *to++ = QChar(char16_t(entry & 0xFFFF));
    }
    return true;
}

QString foldCase(const QString &text, bool turkic) {
    const uint32_t options = turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT;
    // Folding rarely lengthens a name; when it does, ICU reports the size needed.
    QString out(text.size() + 8, Qt::Uninitialized);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            u_strFoldCase(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                          reinterpret_cast<const UChar *>(text.constData()), int32_t(text.size()),
                          options, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(length);
            continue;
        }
        if (U_FAILURE(status))
            return text.toLower();
        out.resize(length);
        return out;
    }
    return text.toLower();
}

// Folding of a name that some unit of does not stay alone.
QString foldWhole(QStringView text, bool turkic) {
    // Composing first lets Turkic folding see İ even when it arrives as I plus a dot above.
    const QString composed = text.toString().normalized(QString::NormalizationForm_C);
    return foldCase(composed, turkic).normalized(QString::NormalizationForm_C);
}

} // namespace

void appendFolded(QStringView text, bool turkic, QString &out) {
    if (!appendFoldedAlone(text, foldTable(turkic), out))
        out += foldWhole(text, turkic);
}

} // namespace quorvel

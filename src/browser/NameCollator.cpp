// SPDX-License-Identifier: Apache-2.0
#include "browser/NameCollator.h"

#include "browser/BrowserLog.h"

#include <unicode/ucol.h>

#include <array>
#include <utility>

namespace quorvel {

// The collator QCollator opens on ICU builds of Qt, set as QCollator sets it for numeric,
// case-sensitive use: same locale name, normalisation on, the locale's own strength,
// punctuation not ignored. Same library, same settings, so the same key bytes.
NameCollator::NameCollator(const QLocale &collation) {
    const QByteArray name = collation.bcp47Name().toLatin1().replace('-', '_');
    UErrorCode status = U_ZERO_ERROR;
    m_collator = ucol_open(name.constData(), &status);
    if (U_FAILURE(status)) {
        qCWarning(lcBrowser, "NameCollator: no collator for %s: %s", name.constData(),
                  u_errorName(status));
        m_collator = nullptr;
        return;
    }
    const std::array<std::pair<UColAttribute, UColAttributeValue>, 4> settings{{
        {UCOL_NORMALIZATION_MODE, UCOL_ON},
        {UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH},
        {UCOL_NUMERIC_COLLATION, UCOL_ON},
        {UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE},
    }};
    for (const auto &[attribute, value] : settings) {
        status = U_ZERO_ERROR;
        ucol_setAttribute(m_collator, attribute, value, &status);
        if (U_FAILURE(status))
            qCWarning(lcBrowser, "NameCollator: attribute %d not set: %s", attribute,
                      u_errorName(status));
    }
}

NameCollator::~NameCollator() {
    if (m_collator)
        ucol_close(m_collator);
}

void NameCollator::appendKey(QStringView name, std::vector<char> &keys) const {
    const size_t at = keys.size();
    // QCollator gives up on a name the same way: an empty key, which sorts first.
    auto emptyKey = [&] {
        keys.resize(at);
        keys.push_back('\0');
    };
    if (!m_collator)
        return emptyKey();
    const auto *text = reinterpret_cast<const UChar *>(name.data());
    const auto length = int32_t(name.size());
    // Room for the usual key; a longer one is reported by its size and made again.
    keys.resize(at + 16 + 2 * size_t(length));
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto room = int32_t(keys.size() - at);
        const int32_t size = ucol_getSortKey(m_collator, text, length,
                                             reinterpret_cast<uint8_t *>(keys.data() + at), room);
        if (size <= 0)
            return emptyKey();
        keys.resize(at + size_t(size));
        if (size <= room)
            return;
    }
    emptyKey();
}

quint64 leadingKeyBytes(const char *key) {
    quint64 bytes = 0;
    bool ended = false;
    for (int i = 0; i < 8; ++i) {
        const uchar byte = ended ? 0 : uchar(key[i]);
        ended = ended || byte == 0;
        bytes = bytes << 8 | byte;
    }
    return bytes;
}

} // namespace quorvel

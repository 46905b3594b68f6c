// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QLocale>
#include <QStringView>
#include <QtGlobal>

#include <vector>

struct UCollator;

namespace quorvel {

// The sort keys of QCollator in numeric, case-sensitive mode, written by ICU straight into a
// buffer of the caller's. A QCollatorSortKey keeps its key in two allocations and never shows
// its bytes, so sorting a large folder through it cost more than making the keys: laid out
// back to back, most comparisons are settled by the first eight bytes.
class NameCollator {
public:
    // `collation` is a collation locale, never C: Qt orders C by code points without ICU.
    explicit NameCollator(const QLocale &collation);
    ~NameCollator();
    NameCollator(const NameCollator &) = delete;
    NameCollator &operator=(const NameCollator &) = delete;

    // Appends the key of `name` to `keys`, ending in its zero byte: keys compare as C strings,
    // in the order QCollatorSortKey::compare gives.
    void appendKey(QStringView name, std::vector<char> &keys) const;

private:
    UCollator *m_collator = nullptr;
};

// The first eight bytes of a key as one number, zeros past its end: numbers that differ order
// as their keys do, and equal numbers leave the order to the remaining bytes.
quint64 leadingKeyBytes(const char *key);

} // namespace quorvel

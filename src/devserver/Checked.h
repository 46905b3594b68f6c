// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace quorvel::devserver {

// Why a request was turned down, worded for the person using the client: it travels back as the
// envelope's errMsg.
struct Refusal {
    QString reason;
};

inline Refusal refuse(QString reason) {
    return Refusal{std::move(reason)};
}

// A value, or the refusal that stood in its way. Every check of client input returns one, so a
// handler can pass a refusal on with `if (!x) return refuse(x.error());` and nothing is thrown.
template <typename T> class Checked {
public:
    Checked(T value)
        : m_value(std::move(value)) {}
    Checked(Refusal refusal)
        : m_error(std::move(refusal.reason)) {}

    explicit operator bool() const { return m_value.has_value(); }
    const T &operator*() const & { return *m_value; }
    T &operator*() & { return *m_value; }
    T &&operator*() && { return std::move(*m_value); }
    const T *operator->() const { return &*m_value; }
    T *operator->() { return &*m_value; }
    const QString &error() const { return m_error; }

private:
    std::optional<T> m_value;
    QString m_error;
};

struct Done {};
using Outcome = Checked<Done>;

inline Outcome done() {
    return Done{};
}

} // namespace quorvel::devserver

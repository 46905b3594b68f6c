// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>

namespace quorvel::testing {

// JSON written with single quotes, so that test sources need neither escapes nor raw strings
// (moc cannot read raw strings that hold double quotes).
inline QByteArray J(const char *singleQuoted) {
    return QByteArray(singleQuoted).replace('\'', '"');
}

} // namespace quorvel::testing

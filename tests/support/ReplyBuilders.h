// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace quorvel::testing {

// quorvel::scrambleReply() with `padding` (e.g. spaces or "\r") added at the start, at the end
// and on both sides of every line break before scrambling, for tests that check a client
// ignores layout. With empty padding the result equals scrambleReply().
QByteArray scramble(QByteArrayView json, int offset, int lineLength = 76, QByteArray padding = {});

} // namespace quorvel::testing

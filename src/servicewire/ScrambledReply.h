// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace quorvel {

// Shifts each Unicode scalar of the UTF-8 text up by `offset`, except where the result would be
// past U+10FFFF or a surrogate code point: there the scalar stays as it is. (Replies are base64
// text, so a real reply never meets that case.)
QByteArray plusEncode(QByteArrayView utf8, int offset);

// A whole envelope as the service sends it: base64 of the JSON bytes, broken into lines of
// `lineLength` characters each ended by a line feed (0: one line, no break), then shifted.
QByteArray scrambleReply(QByteArrayView json, int offset, int lineLength = 76);

} // namespace quorvel

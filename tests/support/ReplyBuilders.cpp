// SPDX-License-Identifier: Apache-2.0
#include "ReplyBuilders.h"

#include "servicewire/ScrambledReply.h"

namespace quorvel::testing {

QByteArray scramble(QByteArrayView json, int offset, int lineLength, QByteArray padding) {
    const QByteArray base64 = json.toByteArray().toBase64();
    QByteArray text = padding;
    if (lineLength <= 0) {
        text += base64 + padding;
    } else {
        // The padding after the last break doubles as the padding at the end.
        for (qsizetype at = 0; at < base64.size(); at += lineLength)
            text += base64.mid(at, lineLength) + padding + '\n' + padding;
    }
    // Scrambled along with the text, so the padding comes back as itself on unscrambling.
    return quorvel::plusEncode(text, offset);
}

} // namespace quorvel::testing

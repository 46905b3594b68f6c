// SPDX-License-Identifier: Apache-2.0
#include "service/ReplyPipeline.h"

#include "service/ReplyBodyDecoder.h"

namespace quorvel {

namespace {

ServiceError cannotDecode(const char *why) {
    return ServiceError::cannotDecodeRawData(QString::fromLatin1(why));
}

} // namespace

Expected<QByteArray, ServiceError> unscrambleReplyBody(const QByteArray &body, int offset) {
    ReplyBodyDecoder decoder(body, offset);
    // Every three bytes of output take at least four characters of input; keep room for the
    // JSON reader to parse the result in place.
    QByteArray decoded;
    decoded.resize(body.size() / 4 * 3 + 3 + jsonPadding());
    const qsizetype size = decoder.read(decoded.data(), decoded.size());
    if (decoder.fault())
        return cannotDecode(decoder.fault());
    // Keep the padding as spare capacity rather than as content.
    decoded.resize(size);
    return decoded;
}

Expected<ApiResponse<ViewAllData>, ServiceError>
decodeListingReply(const QByteArray &body, int offset, qsizetype pieceSize) {
    if (auto listing = readListingInPieces(body, offset, pieceSize))
        return std::move(*listing);
    return decodeWholeReply<ViewAllData>(body, offset);
}

} // namespace quorvel

// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/ApiResponse.h"
#include "model/Expected.h"
#include "model/JsonReader.h"
#include "service/ServiceError.h"

#include <QByteArray>

#include <optional>
#include <type_traits>

namespace quorvel {

// The reply pipeline up to the JSON bytes: UTF-8 text, unscrambling, stripping to the base64
// alphabet and strict base64 decoding, in one pass over the body. The result carries spare
// capacity so that the JSON reader parses it in place.
Expected<QByteArray, ServiceError> unscrambleReplyBody(const QByteArray &body, int offset);

// Listing bodies from this size on are decoded and read in pieces (see below); smaller ones
// still fit the JSON reader's reused parser when read whole.
constexpr qsizetype kListingInPiecesFrom = qsizetype(1) << 20;
constexpr qsizetype kListingPieceSize = qsizetype(1) << 18;

// The listing pipeline for large replies: the JSON is read piece by piece as it is decoded,
// about `pieceSize` bytes at a time and on two threads, so that neither the whole JSON text
// nor a document of all of it is ever held. Whatever the body, the result is the one
// decodeReply<ViewAllData> gives when it reads the body whole.
Expected<ApiResponse<ViewAllData>, ServiceError>
decodeListingReply(const QByteArray &body, int offset, qsizetype pieceSize = kListingPieceSize);

// The reading in pieces alone: nothing where the pieces cannot show the body to be a valid
// listing (it does not decode, is not valid JSON, has an entry that does not read, or a shape
// the pieces do not follow); decodeListingReply then reads the body whole.
std::optional<ApiResponse<ViewAllData>> readListingInPieces(const QByteArray &body, int offset,
                                                            qsizetype pieceSize);

// Reads the body whole: decoding first, then one JSON document.
template <typename T>
Expected<ApiResponse<T>, ServiceError> decodeWholeReply(const QByteArray &body, int offset) {
    auto bytes = unscrambleReplyBody(body, offset);
    if (!bytes)
        return bytes.error();
    auto envelope = readApiResponse<T>(*bytes);
    if (!envelope)
        return ServiceError::json(envelope.error().description);
    return std::move(envelope).value();
}

// The whole pipeline: reply body bytes to the envelope with payload T.
template <typename T>
Expected<ApiResponse<T>, ServiceError> decodeReply(const QByteArray &body, int offset) {
    if constexpr (std::is_same_v<T, ViewAllData>) {
        if (body.size() >= kListingInPiecesFrom)
            return decodeListingReply(body, offset);
    }
    return decodeWholeReply<T>(body, offset);
}

} // namespace quorvel

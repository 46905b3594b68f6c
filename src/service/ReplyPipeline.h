#pragma once

#include "model/ApiResponse.h"
#include "model/Expected.h"
#include "model/JsonReader.h"
#include "service/ServiceError.h"

#include <QByteArray>

namespace quorvel {

// The reply pipeline up to the JSON bytes: UTF-8 text, unscrambling, stripping to the base64
// alphabet and strict base64 decoding, in one pass over the body. The result carries spare
// capacity so that the JSON reader parses it in place.
Expected<QByteArray, ServiceError> unscrambleReplyBody(const QByteArray &body, int offset);

// The whole pipeline: reply body bytes to the envelope with payload T.
template <typename T>
Expected<ApiResponse<T>, ServiceError> decodeReply(const QByteArray &body, int offset) {
    auto bytes = unscrambleReplyBody(body, offset);
    if (!bytes)
        return bytes.error();
    auto envelope = readApiResponse<T>(*bytes);
    if (!envelope)
        return ServiceError::json(envelope.error().description);
    return std::move(envelope).value();
}

} // namespace quorvel

#pragma once

#include "model/ApiResponse.h"
#include "model/Expected.h"
#include "model/Payloads.h"

#include <QByteArray>
#include <QString>

namespace quorvel {

// Why a JSON document did not read as the record asked for: which member, what was expected.
struct JsonError {
    QString description;
};

template <typename T> using JsonResult = Expected<T, JsonError>;

// Strict readers: exact keys, no conversions, 64-bit integers read exactly. Each yields the
// complete value or fails; malformed, invalid UTF-8 or too deeply nested input fails cleanly.
//
// For speed, `json` may carry spare capacity of at least jsonPadding() bytes past its end;
// the reader then parses in place instead of copying.
template <typename T> JsonResult<T> readRecord(const QByteArray &json);
template <typename T> JsonResult<ApiResponse<T>> readApiResponse(const QByteArray &json);

// Spare bytes past the end of a buffer that let the reader parse it without copying.
qsizetype jsonPadding();

} // namespace quorvel

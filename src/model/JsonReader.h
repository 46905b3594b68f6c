// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/ApiResponse.h"
#include "model/Expected.h"
#include "model/Payloads.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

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

// For reading a large listing envelope in pieces while its text is still being produced.
// A piece is a run of entries of the envelope's `data.files`, given as the text of a JSON
// array with jsonPadding() readable bytes past its end; the frame is the envelope's text with
// that array left empty. A piece is parsed, `place` is told how many entries it holds and gives
// room for that many (default-constructed) entries, and they are read there; false when the
// piece is not valid, nests deeper than the whole document may, has an entry that does not read,
// or `place` gives nothing. The frame reader gives nothing when the frame is not valid, has more
// than one `data` or `files` member, or does not read as a listing. Either way the caller then
// reads the whole text instead, which alone tells the outcome.
bool readFileInfoPiece(const char *data, qsizetype size,
                       const std::function<FileInfo *(qsizetype count)> &place);
std::optional<ApiResponse<ViewAllData>> readListingFrame(const QByteArray &frame,
                                                         QList<FileInfo> files);

} // namespace quorvel

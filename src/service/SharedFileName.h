// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// The name a shared file's reply headers suggest, for the save dialog's name field.
//
// Starts from `suggested` (or "Shared File"); a Content-Disposition "filename=" wins when it
// gives a non-empty name. The header text is taken as it is: no percent-decoding, no extended
// "filename*" form, trailing parameters stay. A name without "." gains the preferred extension
// of `mimeType` (Content-Type without parameters) when the type has one. The result is then
// made safe with safeFileName().
QString sharedFileName(const std::optional<QString> &suggested,
                       const std::optional<QString> &contentDisposition, const QString &mimeType);

// The piece after the first "filename=" up to the next one, without double quotes and trimmed of
// space separators and tabs (not line breaks); empty when the header names no file.
QString contentDispositionName(const QString &headerValue);

// The extension the MIME type registry prefers for `mimeType`, without the dot; empty for none.
QString preferredExtension(const QString &mimeType);

// A bare file name that is safe to offer to a save dialog, as browsers make one: path
// separators, control characters and bidirectional controls become "_", leading and trailing
// dots and spaces go, and the name is cut to 255 UTF-8 bytes keeping its extension. An empty
// result becomes "Shared File".
QString safeFileName(const QString &name);

} // namespace quorvel

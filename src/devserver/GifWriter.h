// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QImage>

namespace quorvel::devserver {

// A single-frame GIF89a of `image`, reduced to at most 256 colours. Qt reads GIF but cannot write
// it, so the demo data needs its own encoder: LZW with variable code size, as the format defines.
QByteArray writeGif(const QImage &image);

} // namespace quorvel::devserver

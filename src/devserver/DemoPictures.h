// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>

namespace quorvel::devserver {

// The demo picture `index` as a file in `format` ("jpeg", "png", "webp" or "gif"); empty when
// this Qt cannot write the format. Kept apart from DemoImages.h so that the service itself needs
// no painting types.
QByteArray demoPictureFile(int index, const char *format);

} // namespace quorvel::devserver

// SPDX-License-Identifier: Apache-2.0
#include "model/MarkedText.h"

#include <QCoreApplication>

namespace quorvel {

// Pairs a text as written with its translation, looked up under the given context.
MarkedText markedText(const char *context, const char *text) {
    return {QString::fromUtf8(text), QCoreApplication::translate(context, text)};
}

} // namespace quorvel

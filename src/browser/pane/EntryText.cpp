// SPDX-License-Identifier: Apache-2.0
#include "EntryText.h"

#include "model/DisplayText.h"

#include <QKeySequence>

namespace quorvel::filepane {

// Builds the texts shown or spoken for an entry, leaving the formats to shared functions and Qt.
QString EntryText::sizeText(qint64 bytes) {
    return byteCountText(bytes);
}

QString EntryText::dateText(qint64 secondsSinceEpoch) {
    return dateOnlyText(secondsSinceEpoch);
}

QString EntryText::spokenText(const QString &filename, bool isFolder, qint64 bytes,
                              qint64 secondsSinceEpoch) {
    if (isFolder)
        return tr("%1, folder").arg(filename);
    // A single arg() call fills all three places at once, so a "%2" inside a file name stays as it
    // is.
    return tr("%1, %2, modified %3").arg(filename, sizeText(bytes), dateText(secondsSinceEpoch));
}

QString EntryText::shortcutText(const QString &portable) {
    return QKeySequence(portable, QKeySequence::PortableText).toString(QKeySequence::NativeText);
}

} // namespace quorvel::filepane

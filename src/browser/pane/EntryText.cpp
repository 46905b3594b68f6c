#include "EntryText.h"

#include "model/DisplayText.h"

namespace quorvel::filepane {

QString EntryText::sizeText(qint64 bytes) {
    return byteCountText(bytes);
}

QString EntryText::dateText(qint64 secondsSinceEpoch) {
    return dateOnlyText(secondsSinceEpoch);
}

} // namespace quorvel::filepane

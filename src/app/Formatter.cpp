#include "Formatter.h"

#include "model/DisplayText.h"

using namespace Qt::StringLiterals;

namespace quorvel::app {

QString Formatter::byteCount(qint64 bytes) {
    return byteCountText(bytes);
}

QString Formatter::dateOnly(qint64 secondsSinceEpoch) {
    return dateOnlyText(secondsSinceEpoch);
}

QString Formatter::storageText(qint64 used, qint64 remaining) {
    return byteCountText(used) + u" of "_s + byteCountText(used + remaining) + u" used"_s;
}

double Formatter::storageTotal(qint64 used, qint64 remaining) {
    return double(used + remaining);
}

} // namespace quorvel::app

#include "cli/NextFreeName.h"

using namespace Qt::StringLiterals;

namespace quorvel::cli {

QString nextFreeName(const QString &name, const std::function<bool(const QString &)> &taken) {
    if (!taken(name))
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = u"%1 (%2)%3"_s.arg(stem).arg(n).arg(extension);
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace quorvel::cli

// SPDX-License-Identifier: Apache-2.0
#include "service/SharedFileName.h"

#include <QMimeDatabase>

using namespace Qt::StringLiterals;

namespace quorvel {

namespace {

constexpr qsizetype kMaxNameBytes = 255;
// A longer "extension" is more likely part of the name than a file type worth keeping.
constexpr qsizetype kMaxExtensionBytes = 32;

const QString kFilenameKey = u"filename="_s;

bool isSpaceOrTab(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Characters that could smuggle a path, break a terminal or a log line, or make the name read
// differently from what it is (bidirectional overrides and isolates).
bool isUnsafe(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == u'/' || c == u'\\' ||
           c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool isTrimmedAtEnds(QChar c) {
    return c == u'.' || c.isSpace();
}

QString trimmedDotsAndSpaces(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmedAtEnds(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmedAtEnds(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

qsizetype utf8Size(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The longest run of whole code points from the start of `text` that fits in `maxBytes`.
QString cutToUtf8Bytes(const QString &text, qsizetype maxBytes) {
    qsizetype bytes = 0;
    qsizetype end = 0;
    for (char32_t c : text.toUcs4()) {
        bytes += utf8Size(c);
        if (bytes > maxBytes)
            break;
        end += c >= 0x10000 ? 2 : 1;
    }
    return text.first(end);
}

QString cutKeepingExtension(const QString &name) {
    if (name.toUtf8().size() <= kMaxNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    QString extension = dot > 0 ? name.sliced(dot) : QString();
    qsizetype extensionBytes = extension.toUtf8().size();
    if (extensionBytes > kMaxExtensionBytes) {
        extension.clear();
        extensionBytes = 0;
    }
    const QString base = name.first(name.size() - extension.size());
    // The cut may leave the base ending in a dot or a space, which must not end a name either.
    QString cut = cutToUtf8Bytes(base, kMaxNameBytes - extensionBytes);
    while (!cut.isEmpty() && isTrimmedAtEnds(cut.back()))
        cut.chop(1);
    return cut + extension;
}

} // namespace

QString contentDispositionName(const QString &headerValue) {
    const qsizetype key = headerValue.indexOf(kFilenameKey);
    if (key < 0)
        return {};
    const qsizetype begin = key + kFilenameKey.size();
    const qsizetype next = headerValue.indexOf(kFilenameKey, begin);
    QString name = headerValue.sliced(begin, (next < 0 ? headerValue.size() : next) - begin);
    name.remove(u'"');
    qsizetype from = 0;
    qsizetype to = name.size();
    while (from < to && isSpaceOrTab(name.at(from)))
        ++from;
    while (to > from && isSpaceOrTab(name.at(to - 1)))
        --to;
    return name.sliced(from, to - from);
}

QString preferredExtension(const QString &mimeType) {
    const QString type = mimeType.trimmed().toLower();
    if (type.isEmpty())
        return {};
    const QMimeType found = QMimeDatabase().mimeTypeForName(type);
    return found.isValid() ? found.preferredSuffix() : QString();
}

QString sharedFileName(const std::optional<QString> &suggested,
                       const std::optional<QString> &contentDisposition, const QString &mimeType) {
    QString name = suggested && !suggested->isEmpty() ? *suggested : u"Shared File"_s;
    if (contentDisposition) {
        QString fromHeader = contentDispositionName(*contentDisposition);
        if (!fromHeader.isEmpty())
            name = std::move(fromHeader);
    }
    if (!name.contains(u'.')) {
        const QString extension = preferredExtension(mimeType);
        if (!extension.isEmpty())
            name += u'.' + extension;
    }
    return safeFileName(name);
}

QString safeFileName(const QString &name) {
    QString cleaned;
    cleaned.reserve(name.size());
    for (char32_t c : name.toUcs4()) {
        if (isUnsafe(c))
            cleaned += u'_';
        else
            cleaned += QStringView(QChar::fromUcs4(c));
    }
    const QString safe = cutKeepingExtension(trimmedDotsAndSpaces(cleaned));
    return safe.isEmpty() ? u"Shared File"_s : safe;
}

} // namespace quorvel

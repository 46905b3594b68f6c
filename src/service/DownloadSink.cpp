// SPDX-License-Identifier: Apache-2.0
#include "service/DownloadSink.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace quorvel {

namespace {

// A body bigger than this is never reserved up front: the announced length comes from the
// server and must not decide how much memory we take.
constexpr qint64 kMaxReserve = qint64(256) << 20;

} // namespace

DownloadSink::DownloadSink(const QString &destinationPath)
    : m_path(destinationPath)
    , m_toFile(!destinationPath.isEmpty()) {
    if (m_toFile)
        m_file = std::make_unique<QSaveFile>(m_path);
}

bool DownloadSink::open() {
    if (!m_toFile)
        return true;
    if (!m_file)
        return false;
    if (QFileInfo(m_path).isDir())
        return fail(markedText("ServiceError", "It is a folder."));
    if (!m_file->open(QIODevice::WriteOnly))
        return fail(m_file->errorString());
    return true;
}

void DownloadSink::reserve(qint64 expectedLength) {
    if (!m_toFile && expectedLength > 0 && expectedLength <= kMaxReserve)
        m_body.reserve(qsizetype(expectedLength));
}

bool DownloadSink::write(const char *data, qint64 size) {
    if (!m_toFile) {
        m_body.append(data, qsizetype(size));
        return true;
    }
    if (!m_file)
        return false;
    if (m_file->write(data, size) != size)
        return fail(m_file->errorString());
    return true;
}

bool DownloadSink::commit() {
    if (!m_toFile)
        return true;
    if (!m_file)
        return false;
    if (!m_file->commit())
        return fail(m_file->errorString());
    m_file.reset();
    return true;
}

void DownloadSink::discard() {
    if (m_file)
        m_file->cancelWriting();
    // Closing the uncommitted file removes the temporary one.
    m_file.reset();
    m_body.clear();
}

bool DownloadSink::fail(const MarkedText &what) {
    if (m_error.source.isEmpty()) {
        m_error = markedText("ServiceError", "The file \"%1\" could not be written: %2")
                      .arg(QDir::toNativeSeparators(m_path), what);
    }
    discard();
    return false;
}

} // namespace quorvel

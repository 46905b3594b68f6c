// SPDX-License-Identifier: Apache-2.0
#include "cli/StandardInput.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quorvel::cli {

namespace {

// Copies standard input into a file in a temporary folder, one buffer at a time, and counts the
// bytes. spoolStandardInput() hands the object over only after fill() succeeds; on failure the
// object is destroyed, and its folder with it.
constexpr qsizetype kBufferSize = qsizetype(1) << 20;

} // namespace

// The folder is declared before the path in the class, so it already exists when the path is built
// from it.
SpooledInput::SpooledInput(const QString &name)
    : m_path(m_folder.filePath(name)) {}

Expected<qint64, QString> SpooledInput::fill() {
    if (!m_folder.isValid())
        return u"no temporary folder for standard input: "_s + m_folder.errorString();
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return u"standard input cannot be kept in %1: %2"_s.arg(m_path, file.errorString());
    QByteArray buffer(kBufferSize, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer.data(), size_t(buffer.size()));
        // A signal may interrupt the read before any data arrives; that is no error, so the read
        // is repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return u"standard input: "_s + QString::fromLocal8Bit(std::strerror(errno));
        if (got == 0)
            break;
        if (file.write(buffer.constData(), got) != got)
            return u"standard input cannot be kept in %1: %2"_s.arg(m_path, file.errorString());
        total += got;
    }
    // Pushes out QFile's own buffer, so a full disk is reported here and not missed at close.
    if (!file.flush())
        return u"standard input cannot be kept in %1: %2"_s.arg(m_path, file.errorString());
    return total;
}

Expected<std::unique_ptr<SpooledInput>, QString> spoolStandardInput(const QString &name) {
    auto spool = std::make_unique<SpooledInput>(name);
    const auto filled = spool->fill();
    if (!filled)
        return filled.error();
    return spool;
}

} // namespace quorvel::cli

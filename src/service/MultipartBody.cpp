// SPDX-License-Identifier: Apache-2.0
#include "service/MultipartBody.h"

#include <QFileInfo>
#include <QUuid>

#include <cstring>

using namespace Qt::StringLiterals;

namespace quorvel {

QByteArray makeMultipartBoundary() {
    return "Boundary-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
}

QByteArray multipartFilename(const QString &name) {
    QByteArray out = name.toUtf8();
    out.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return out;
}

MultipartFrame multipartFrame(const QByteArray &boundary, const QString &token, const QString &dir,
                              const QString &filename) {
    const QByteArray dashes = "--" + boundary;
    MultipartFrame frame;
    frame.head = dashes + "\r\n" + "Content-Disposition: form-data; name=\"token\"\r\n\r\n" +
                 token.toUtf8() + "\r\n" + dashes + "\r\n" +
                 "Content-Disposition: form-data; name=\"dir\"\r\n\r\n" + dir.toUtf8() + "\r\n" +
                 dashes + "\r\n" + "Content-Disposition: form-data; name=\"file\"; filename=\"" +
                 multipartFilename(filename) + "\"\r\n" +
                 "Content-Type: application/octet-stream\r\n\r\n";
    frame.tail = "\r\n" + dashes + "--\r\n";
    return frame;
}

Expected<std::unique_ptr<MultipartBody>, MarkedText> MultipartBody::open(const QString &filePath,
                                                                         MultipartFrame frame) {
    const QString name = QFileInfo(filePath).fileName();
    std::unique_ptr<MultipartBody> body(new MultipartBody(std::move(frame)));
    QFile &file = body->m_file;
    file.setFileName(filePath);
    // Unbuffered: the bytes go from the file straight into the network layer's buffer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return markedText("ServiceError", "The file “%1” could not be read: %2")
            .arg(name, file.errorString());
    // A pipe or a device has no length to announce.
    if (file.isSequential())
        return markedText("ServiceError",
                          "The file “%1” could not be read: it is not a regular file.")
            .arg(name);

    body->m_fileSize = file.size();
    body->m_total = body->m_frame.head.size() + body->m_fileSize + body->m_frame.tail.size();
    body->QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    return body;
}

MultipartBody::MultipartBody(MultipartFrame frame)
    : m_frame(std::move(frame)) {}

MultipartBody::~MultipartBody() = default;

bool MultipartBody::seek(qint64 pos) {
    if (pos != 0 || !m_failure.source.isEmpty())
        return false;
    if (m_position == 0)
        return true;
    if (!m_file.seek(0))
        return false;
    m_position = 0;
    return true;
}

qint64 MultipartBody::bytesAvailable() const {
    return m_total - m_position + QIODevice::bytesAvailable();
}

QString MultipartBody::fileName() const {
    return QFileInfo(m_file.fileName()).fileName();
}

qint64 MultipartBody::fail(MarkedText why) {
    m_failure = std::move(why);
    setErrorString(m_failure.source);
    return -1;
}

qint64 MultipartBody::readData(char *data, qint64 maxSize) {
    if (!m_failure.source.isEmpty())
        return -1;
    if (m_position >= m_total)
        return -1;

    const qint64 headEnd = m_frame.head.size();
    const qint64 fileEnd = headEnd + m_fileSize;
    qint64 done = 0;
    while (done < maxSize && m_position < m_total) {
        const qint64 room = maxSize - done;
        qint64 n = 0;
        if (m_position < headEnd) {
            n = qMin(room, headEnd - m_position);
            std::memcpy(data + done, m_frame.head.constData() + m_position, size_t(n));
        } else if (m_position < fileEnd) {
            n = m_file.read(data + done, qMin(room, fileEnd - m_position));
            if (n < 0)
                return fail(markedText("ServiceError", "The file “%1” could not be read: %2")
                                .arg(fileName(), m_file.errorString()));
            if (n == 0)
                return fail(
                    markedText("ServiceError", "The file “%1” became shorter while it was sent.")
                        .arg(fileName()));
        } else {
            const qint64 at = m_position - fileEnd;
            // A file that grew would otherwise arrive cut short under its old length.
            if (at == 0 && m_file.size() != m_fileSize)
                return fail(markedText("ServiceError", "The file “%1” changed while it was sent.")
                                .arg(fileName()));
            n = qMin(room, qint64(m_frame.tail.size()) - at);
            std::memcpy(data + done, m_frame.tail.constData() + at, size_t(n));
        }
        done += n;
        m_position += n;
    }
    return done;
}

} // namespace quorvel

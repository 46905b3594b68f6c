// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/Expected.h"
#include "model/MarkedText.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <memory>

namespace quorvel {

// The bytes that surround the file's bytes in the upload form: the token and dir parts and the
// file part's headers before them, the closing boundary after them.
struct MultipartFrame {
    QByteArray head;
    QByteArray tail;
};

// "Boundary-" and a fresh random UUID in upper case, 36 characters without braces.
QByteArray makeMultipartBoundary();

// The filename parameter as browsers write it: a double quote, CR and LF become %22, %0D and
// %0A, so that no name can end the parameter or the header line; everything else is plain
// UTF-8.
QByteArray multipartFilename(const QString &name);

// The token and dir go in unchanged.
MultipartFrame multipartFrame(const QByteArray &boundary, const QString &token, const QString &dir,
                              const QString &filename);

// The whole form as one sequential stream: the frame's head, the file's bytes read from disk as
// they are asked for, and the frame's tail. Memory stays bounded whatever the file's size.
//
// The length is fixed when the file is opened. If the file then shrinks or grows, reading
// fails and failure() says why, so that a body of the wrong length is never completed.
class MultipartBody : public QIODevice {
public:
    // Opens the file; the error is a description of why it cannot be read.
    static Expected<std::unique_ptr<MultipartBody>, MarkedText> open(const QString &filePath,
                                                                     MultipartFrame frame);

    ~MultipartBody() override;

    bool isSequential() const override { return true; }
    // Only the start can be sought: a redirect that sends the body again reads it anew from
    // the file.
    bool seek(qint64 pos) override;
    qint64 bytesAvailable() const override;
    qint64 totalSize() const { return m_total; }
    // Why reading stopped early; empty while all is well.
    const MarkedText &failure() const { return m_failure; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    explicit MultipartBody(MultipartFrame frame);
    QString fileName() const;
    qint64 fail(MarkedText why);

    MultipartFrame m_frame;
    QFile m_file;
    qint64 m_fileSize = 0;
    qint64 m_total = 0;
    qint64 m_position = 0;
    MarkedText m_failure;
};

} // namespace quorvel

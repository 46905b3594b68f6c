// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/MarkedText.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <memory>

namespace quorvel {

// Where the download engine puts a body it has accepted. The engine opens it before it asks the
// service, writes what arrives, and either commits once the whole body is in or discards it.
class DownloadDestination {
public:
    virtual ~DownloadDestination() = default;

    // Whether the download outlives the caller's context: a file is finished and committed,
    // bytes for memory are dropped with the reply.
    virtual bool isFile() const { return true; }
    // False with error() set when the destination cannot be written.
    virtual bool open() = 0;
    // The announced length, before the first byte; -1 when none came.
    virtual void reserve(qint64 expectedLength) { Q_UNUSED(expectedLength); }
    virtual bool write(const char *data, qint64 size) = 0;
    virtual bool commit() = 0;
    virtual void discard() = 0;
    // Why writing failed, readable by the user.
    virtual MarkedText error() const = 0;
};

// Where a download's body goes: into memory, or into a temporary file beside the destination
// that replaces it only on commit(). Dropping an uncommitted sink leaves no partial file and
// leaves a file already at the destination as it was.
class DownloadSink : public DownloadDestination {
public:
    // An empty `destinationPath` collects the body in memory.
    explicit DownloadSink(const QString &destinationPath);

    bool isFile() const override { return m_toFile; }

    // Prepares the destination; false with error() set when it cannot be written.
    bool open() override;
    // Room for the announced length, so that a memory body does not regrow.
    void reserve(qint64 expectedLength) override;
    bool write(const char *data, qint64 size) override;
    // Flushes the file and puts it in place of the destination.
    bool commit() override;
    // Gives up: the temporary file goes at once, the destination stays as it was.
    void discard() override;
    // The body collected in memory; empty for a file.
    QByteArray takeBody() { return std::move(m_body); }

    MarkedText error() const override { return m_error; }

private:
    bool fail(const MarkedText &what);

    QString m_path;
    bool m_toFile = false;
    std::unique_ptr<QSaveFile> m_file;
    QByteArray m_body;
    MarkedText m_error;
};

} // namespace quorvel

#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <memory>

namespace quorvel {

// Where a download's body goes: into memory, or into a temporary file beside the destination
// that replaces it only on commit(). Dropping an uncommitted sink leaves no partial file and
// leaves a file already at the destination as it was.
class DownloadSink {
public:
    // An empty `destinationPath` collects the body in memory.
    explicit DownloadSink(const QString &destinationPath);

    bool isFile() const { return m_toFile; }

    // Prepares the destination; false with error() set when it cannot be written.
    bool open();
    // Room for the announced length, so that a memory body does not regrow.
    void reserve(qint64 expectedLength);
    bool write(const char *data, qint64 size);
    // Flushes the file and puts it in place of the destination.
    bool commit();
    // Gives up: the temporary file goes at once, the destination stays as it was.
    void discard();
    // The body collected in memory; empty for a file.
    QByteArray takeBody() { return std::move(m_body); }

    // Why writing failed, readable by the user.
    const QString &error() const { return m_error; }

private:
    bool fail(const QString &what);

    QString m_path;
    bool m_toFile = false;
    std::unique_ptr<QSaveFile> m_file;
    QByteArray m_body;
    QString m_error;
};

} // namespace quorvel

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace quorvel {

// Reads one HTTP/1.1 reply from the bytes of a connection as they arrive: the status line, the
// headers, and a body framed by Content-Length, by chunks, or by the connection closing.
// Interim 1xx replies are skipped. Anything malformed or oversized fails with a reason, and a
// reply that stops short of its announced framing never counts as complete.
class HttpReplyReader {
public:
    enum class State { Reading, Complete, Failed };

    static constexpr qsizetype kMaxHeadSize = 64 * 1024;
    static constexpr qint64 kDefaultMaxBodySize = qint64(64) * 1024 * 1024;

    explicit HttpReplyReader(qint64 maxBodySize = kDefaultMaxBodySize)
        : m_maxBodySize(maxBodySize) {}

    // The next bytes of the connection. Bytes after a complete reply are ignored.
    State feed(QByteArrayView bytes);
    // The connection has closed: a body that runs to the close is complete, anything else
    // unfinished has failed.
    State finish();

    State state() const { return m_state; }
    int statusCode() const { return m_status; }
    const QByteArray &body() const { return m_body; }
    QByteArray takeBody() { return std::exchange(m_body, {}); }
    const QString &failure() const { return m_failure; }

private:
    enum class Stage { Head, FixedBody, ChunkSize, ChunkData, ChunkDataEnd, Trailers, UntilClose };

    State fail(QString why);
    bool readHead();
    bool startBody(QByteArrayView head);
    bool appendBody(QByteArrayView bytes);
    // One CRLF-terminated line from the front of the pending bytes, if a whole one is there.
    bool takeLine(QByteArray &line);

    qint64 m_maxBodySize;
    State m_state = State::Reading;
    Stage m_stage = Stage::Head;
    QByteArray m_pending; // bytes not yet consumed by the head, chunk sizes and trailers
    QByteArray m_body;
    qsizetype m_headScanned = 0; // where the search for the head's end resumes
    qint64 m_remaining = 0;
    qsizetype m_trailerBytes = 0; // of the fixed body or the current chunk
    int m_status = 0;
    QString m_failure;
};

} // namespace quorvel

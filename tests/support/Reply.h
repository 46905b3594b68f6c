// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

namespace quorvel::testing {

// What the test server does with one request. Built with the static factories and adjusted with
// the with*() modifiers, which return a changed copy so scripts read as one expression:
//     server.setRoute("/api/list", Reply::raw(body, "application/json").withDelay(200));
class Reply {
public:
    enum class Kind {
        Respond,            // status line, headers and (part of) the body
        CloseBeforeHeaders, // drop the connection without a byte
        NoReply,            // never answer; the connection stays open until the server goes
    };

    Reply() = default;

    // A scrambled envelope as the drive service sends it (see quorvel::scrambleReply).
    static Reply envelope(QByteArray json, int offset, int lineLength = 76);
    static Reply raw(QByteArray body, QByteArray contentType = "application/octet-stream",
                     int status = 200);
    static Reply htmlError(int status = 500);
    static Reply notFound();
    // Headers with the full Content-Length, then the body `chunkSize` bytes at a time with
    // `intervalMs` between chunks.
    static Reply slowBody(QByteArray body, int chunkSize, int intervalMs);
    // Announces `announcedLength` bytes, sends `body` (which should be shorter) and closes.
    static Reply cutOff(QByteArray body, qint64 announcedLength);
    static Reply closeBeforeHeaders();
    static Reply redirect(int status, QByteArray location);
    static Reply noReply();
    static Reply hang() { return noReply(); }

    // Sets a response header, replacing one of the same name (Content-Type included).
    // Content-Length and Connection are the server's to write.
    [[nodiscard]] Reply withHeader(QByteArray name, QByteArray value) const;
    [[nodiscard]] Reply withStatus(int status) const;
    // No Content-Length: the body ends when the server closes the connection after it.
    [[nodiscard]] Reply withoutContentLength() const;
    // Waits before answering, without holding up other connections.
    [[nodiscard]] Reply withDelay(int delayMs) const;

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    const QByteArray &body() const { return m_body; }
    const QList<QPair<QByteArray, QByteArray>> &headers() const { return m_headers; }
    QByteArray header(QByteArrayView name) const;
    bool sendsContentLength() const { return m_sendContentLength; }
    // The Content-Length announced: the body's size unless a cut-off announces more.
    qint64 announcedLength() const;
    bool closesAfterwards() const { return m_closeAfterwards; }
    int chunkSize() const { return m_chunkSize; }
    int chunkIntervalMs() const { return m_chunkIntervalMs; }
    int delayMs() const { return m_delayMs; }

private:
    Kind m_kind = Kind::Respond;
    int m_status = 200;
    QByteArray m_body;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    qint64 m_announcedLength = -1;
    bool m_sendContentLength = true;
    bool m_closeAfterwards = false;
    int m_chunkSize = 0;
    int m_chunkIntervalMs = 0;
    int m_delayMs = 0;
};

// The reason phrase for a status code, e.g. "Not Found"; "Unknown" for codes it does not know.
QByteArray reasonPhrase(int status);

} // namespace quorvel::testing

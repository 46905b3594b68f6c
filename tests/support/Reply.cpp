// SPDX-License-Identifier: Apache-2.0
#include "Reply.h"

#include "servicewire/ScrambledReply.h"

#include <utility>

namespace quorvel::testing {

Reply Reply::envelope(QByteArray json, int offset, int lineLength) {
    return raw(quorvel::scrambleReply(json, offset, lineLength), "text/plain; charset=UTF-8");
}

// The factories that send a body go through here and then adjust the result. An empty contentType
// leaves the header out altogether, as redirect() needs and as suits a 204.
Reply Reply::raw(QByteArray body, QByteArray contentType, int status) {
    Reply reply;
    reply.m_status = status;
    reply.m_body = std::move(body);
    if (!contentType.isEmpty())
        reply.m_headers.append({"Content-Type", std::move(contentType)});
    return reply;
}

Reply Reply::htmlError(int status) {
    // Used for both the title and the heading, so htmlError(503) shows "503 Service Unavailable"
    // twice.
    const QByteArray title = QByteArray::number(status) + ' ' + reasonPhrase(status);
    return raw("<!DOCTYPE html>\n<html><head><title>" + title + "</title></head>\n<body><h1>" +
                   title + "</h1><p>The server could not handle the request.</p></body></html>\n",
               "text/html; charset=UTF-8", status);
}

Reply Reply::notFound() {
    return htmlError(404);
}

Reply Reply::slowBody(QByteArray body, int chunkSize, int intervalMs) {
    Reply reply = raw(std::move(body));
    // Zero is the chunk size of a reply that raw() built, so the lower bound of 1 keeps a slow
    // body distinct from it and lets each chunk make progress.
    reply.m_chunkSize = qMax(1, chunkSize);
    reply.m_chunkIntervalMs = qMax(0, intervalMs);
    return reply;
}

Reply Reply::cutOff(QByteArray body, qint64 announcedLength) {
    Reply reply = raw(std::move(body));
    reply.m_announcedLength = announcedLength;
    // The client is still owed bytes after the body, so closing is what ends the exchange: 15
    // bytes sent of 1000 announced leave it 985 short.
    reply.m_closeAfterwards = true;
    return reply;
}

Reply Reply::closeBeforeHeaders() {
    Reply reply;
    reply.m_kind = Kind::CloseBeforeHeaders;
    return reply;
}

Reply Reply::redirect(int status, QByteArray location) {
    // With no body the announced length is 0, so the client need not wait for the connection to
    // close.
    return raw({}, {}, status).withHeader("Location", std::move(location));
}

Reply Reply::noReply() {
    Reply reply;
    reply.m_kind = Kind::NoReply;
    return reply;
}

// A replaced header keeps its place and the spelling of its name: setting "content-type" on a
// raw() reply changes the value stored under "Content-Type". Names that match no entry are
// appended.
Reply Reply::withHeader(QByteArray name, QByteArray value) const {
    Reply copy = *this;
    for (auto &entry : copy.m_headers) {
        if (name.compare(entry.first, Qt::CaseInsensitive) == 0) {
            entry.second = std::move(value);
            return copy;
        }
    }
    copy.m_headers.append({std::move(name), std::move(value)});
    return copy;
}

Reply Reply::withStatus(int status) const {
    Reply copy = *this;
    copy.m_status = status;
    return copy;
}

Reply Reply::withoutContentLength() const {
    Reply copy = *this;
    // Both flags change together, because without a length the close is the client's sign that the
    // body is complete.
    copy.m_sendContentLength = false;
    copy.m_closeAfterwards = true;
    return copy;
}

Reply Reply::withDelay(int delayMs) const {
    Reply copy = *this;
    copy.m_delayMs = qMax(0, delayMs);
    return copy;
}

QByteArray Reply::header(QByteArrayView name) const {
    for (const auto &[key, value] : m_headers) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Negative means that no length was set, which leaves 0 usable as an announced length.
// cutOff(body, 1000) gives 1000 whatever the body's size; other replies give the body's size.
qint64 Reply::announcedLength() const {
    return m_announcedLength >= 0 ? m_announcedLength : m_body.size();
}

// A code outside the list can still be sent: 410 goes with "Unknown", and clients act on the
// number rather than the phrase.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Unknown";
    }
}

} // namespace quorvel::testing

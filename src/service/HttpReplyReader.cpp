/*
 * Consumes a reply in stages from one buffer: feed() appends to m_pending and loops over m_stage,
 * and each stage takes what it can from the front or returns to wait for more bytes. readHead()
 * finds the end of the headers and startBody() picks the stage that frames the body from them. The
 * line, head and body helpers return false both for "not yet" and for a failure, and m_state tells
 * the two apart. Complete and Failed are final, so later calls change nothing. Only finish() can
 * complete a body that has no framing of its own.
 */
#include "service/HttpReplyReader.h"

#include <QList>

#include <optional>

using namespace Qt::StringLiterals;

namespace quorvel {

namespace {

// Bounds chunk size lines and trailer lines alike, since both come through takeLine(); the CRLF is
// not counted.
constexpr qsizetype kMaxChunkLine = 4096;

bool isDigits(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// A decimal or hexadecimal count that fits in 63 bits, or nothing.
std::optional<qint64> parseCount(QByteArrayView text, int base) {
    // The digit limits rule out overflow below: 18 decimal digits stay under 10^18 and 15
    // hexadecimal digits fill 60 bits. Leading zeros count towards the limit too.
    if (text.isEmpty() || text.size() > (base == 10 ? 18 : 15))
        return std::nullopt;
    qint64 value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        // Signs, spaces and "0x" end up here as well, so a count is never negative.
        if (digit < 0)
            return std::nullopt;
        // In base 16, "1f" gives 1 and then 1 * 16 + 15 = 31.
        value = value * base + digit;
    }
    return value;
}

} // namespace

// Drops the partial body so that it cannot be taken for a result; a status already read stays.
// This empties m_pending, so a view into it is dead afterwards and callers must return at once.
HttpReplyReader::State HttpReplyReader::fail(QString why) {
    m_state = State::Failed;
    m_failure = std::move(why);
    m_pending.clear();
    m_body.clear();
    return m_state;
}

bool HttpReplyReader::takeLine(QByteArray &line) {
    // The same limit whether the line arrives whole or in pieces.
    const qsizetype end = m_pending.indexOf("\r\n");
    // A line of 4096 bytes passes. With 4097 bytes and no CRLF, the last may be the "\r" of such a
    // line, so it waits; with 4098, the earliest possible end is already too far.
    if (end > kMaxChunkLine || (end < 0 && m_pending.size() > kMaxChunkLine + 1)) {
        fail(u"The reply's chunk framing is malformed."_s);
        return false;
    }
    if (end < 0)
        return false;
    line = m_pending.left(end);
    m_pending.remove(0, end + 2);
    return true;
}

bool HttpReplyReader::appendBody(QByteArrayView bytes) {
    // Checked before appending, so m_body never exceeds the limit. Chunked bodies and those that
    // run to the close have no total announced, which makes this their only bound.
    if (m_body.size() + bytes.size() > m_maxBodySize) {
        fail(u"The reply is larger than %1 bytes."_s.arg(m_maxBodySize));
        return false;
    }
    m_body.append(bytes);
    return true;
}

bool HttpReplyReader::readHead() {
    // Only the new bytes are searched, so a head that trickles in costs linear time.
    const qsizetype end = m_pending.indexOf("\r\n\r\n", m_headScanned);
    // Without its end yet, a head past the limit by more than a cut terminator can only end too
    // late, so the verdict is the same however the bytes were cut.
    if (end < 0 ? m_pending.size() > kMaxHeadSize + 3 : end > kMaxHeadSize) {
        fail(u"The reply's headers are longer than %1 bytes."_s.arg(kMaxHeadSize));
        return false;
    }
    if (end < 0) {
        // Up to three bytes of the terminator may already be here: with 100 bytes pending, the
        // next search starts at 97.
        m_headScanned = qMax<qsizetype>(0, m_pending.size() - 3);
        return false;
    }
    // A copy, because the removal below shifts the bytes that a view would point at.
    const QByteArray head = m_pending.left(end);
    m_pending.remove(0, end + 4);
    // After an interim reply another head follows, and its search must start from the new front.
    m_headScanned = 0;
    return startBody(head);
}

// Returns true once the head is dealt with: the body's stage is set, the reply is already
// complete, or the head was an interim one.
bool HttpReplyReader::startBody(QByteArrayView head) {
    const qsizetype lineEnd = head.indexOf(QByteArrayView("\r\n"));
    const QByteArrayView statusLine = lineEnd < 0 ? head : head.first(lineEnd);
    // "HTTP/1.x NNN" and then nothing or a reason after a space.
    const bool wellFormed =
        statusLine.size() >= 12 &&
        (statusLine.startsWith("HTTP/1.1 ") || statusLine.startsWith("HTTP/1.0 ")) &&
        isDigits(statusLine.sliced(9, 3)) && (statusLine.size() == 12 || statusLine.at(12) == ' ');
    if (!wellFormed) {
        fail(u"The service did not answer with an HTTP/1.1 reply."_s);
        return false;
    }
    const int status = statusLine.sliced(9, 3).toInt();
    // Must come before the 1xx test below, which would otherwise skip it and wait for another HTTP
    // head.
    if (status == 101) {
        fail(u"The service switched to another protocol."_s);
        return false;
    }
    // m_stage stays at Head and m_status at 0, so feed() goes on to read the next head.
    if (status >= 100 && status < 200)
        return true; // an interim reply; the real one follows

    std::optional<qint64> contentLength;
    bool chunked = false;
    bool transferEncoded = false;
    QByteArrayView fields = lineEnd < 0 ? QByteArrayView() : head.sliced(lineEnd + 2);
    while (!fields.isEmpty()) {
        const qsizetype end = fields.indexOf(QByteArrayView("\r\n"));
        const QByteArrayView field = end < 0 ? fields : fields.first(end);
        fields = end < 0 ? QByteArrayView() : fields.sliced(end + 2);
        const qsizetype colon = field.indexOf(':');
        // Refuses a missing colon, an empty name, blanks within or after the name ("Content-Length
        // : 5") and folded continuation lines.
        if (colon <= 0 || field.first(colon).contains(' ') || field.first(colon).contains('\t') ||
            field.startsWith(' ') || field.startsWith('\t')) {
            fail(u"The reply has a malformed header line."_s);
            return false;
        }
        const QByteArray name = field.first(colon).toByteArray().toLower();
        const QByteArray value = field.sliced(colon + 1).toByteArray().trimmed();
        if (name == "content-length") {
            // A repeated length must agree with itself, or the body's end is anyone's guess.
            for (const QByteArray &part : value.split(',')) {
                // "5, 5" passes, as do two header lines that both say 5; "5, 6" fails, and so does
                // an empty part as in "5,".
                const auto length = parseCount(part.trimmed(), 10);
                if (!length || (contentLength && *contentLength != *length)) {
                    fail(u"The reply's Content-Length is not a valid length."_s);
                    return false;
                }
                contentLength = length;
            }
        } else if (name == "transfer-encoding") {
            transferEncoded = true;
            // Only the last coding decides: "gzip, chunked" is framed by chunks, while "gzip"
            // alone runs to the close.
            chunked = value.toLower().split(',').constLast().trimmed() == "chunked";
        }
    }

    m_status = status;
    // These statuses have no body whatever the headers announce; waiting for one would hang until
    // the close.
    if (status == 204 || status == 304) {
        m_state = State::Complete;
    } else if (transferEncoded) {
        // Tested before the length, because Transfer-Encoding overrides Content-Length in
        // HTTP/1.1.
        m_stage = chunked ? Stage::ChunkSize : Stage::UntilClose;
    } else if (contentLength) {
        if (*contentLength > m_maxBodySize) {
            fail(u"The reply is larger than %1 bytes."_s.arg(m_maxBodySize));
            return false;
        }
        m_remaining = *contentLength;
        m_stage = Stage::FixedBody;
        // An empty body has to complete here: the loop in feed() stops when nothing is pending and
        // would never reach FixedBody.
        if (m_remaining == 0)
            m_state = State::Complete;
    } else {
        m_stage = Stage::UntilClose;
    }
    return true;
}

HttpReplyReader::State HttpReplyReader::feed(QByteArrayView bytes) {
    if (m_state != State::Reading)
        return m_state;
    m_pending.append(bytes);
    while (m_state == State::Reading && !m_pending.isEmpty()) {
        switch (m_stage) {
        case Stage::Head:
            if (!readHead())
                return m_state;
            break;
        case Stage::FixedBody:
        case Stage::ChunkData: {
            // Never zero, since these stages are entered only with m_remaining above 0. With 10
            // remaining and 4 pending, 4 are taken and 6 stay due.
            const qint64 take = qMin<qint64>(m_remaining, m_pending.size());
            if (!appendBody(QByteArrayView(m_pending).first(take)))
                return m_state;
            m_pending.remove(0, take);
            m_remaining -= take;
            if (m_remaining == 0) {
                if (m_stage == Stage::FixedBody)
                    m_state = State::Complete;
                else
                    m_stage = Stage::ChunkDataEnd;
            }
            break;
        }
        case Stage::ChunkDataEnd:
            // A lone "\r" stays pending until its "\n" can be checked too.
            if (m_pending.size() < 2)
                return m_state;
            if (!m_pending.startsWith("\r\n"))
                return fail(u"The reply's chunk framing is malformed."_s);
            m_pending.remove(0, 2);
            m_stage = Stage::ChunkSize;
            break;
        case Stage::ChunkSize: {
            QByteArray line;
            if (!takeLine(line))
                return m_state;
            // Extensions are ignored: "1A;x=y" is a chunk of 26 bytes.
            const qsizetype extension = line.indexOf(';');
            const auto size =
                parseCount((extension < 0 ? line : line.left(extension)).trimmed(), 16);
            if (!size)
                return fail(u"The reply's chunk framing is malformed."_s);
            m_remaining = *size;
            // A chunk of size zero is the last one; trailer lines follow it instead of data.
            m_stage = m_remaining == 0 ? Stage::Trailers : Stage::ChunkData;
            break;
        }
        case Stage::Trailers: {
            QByteArray line;
            if (!takeLine(line))
                return m_state;
            // Summed over all trailer lines, so that an endless run of short ones is bounded as
            // well. Their content is discarded.
            m_trailerBytes += line.size() + 2;
            if (m_trailerBytes > kMaxHeadSize)
                return fail(u"The reply's trailers are longer than %1 bytes."_s.arg(kMaxHeadSize));
            if (line.isEmpty())
                m_state = State::Complete;
            break;
        }
        case Stage::UntilClose:
            if (!appendBody(m_pending))
                return m_state;
            m_pending.clear();
            break;
        }
    }
    if (m_state == State::Complete)
        m_pending.clear();
    return m_state;
}

HttpReplyReader::State HttpReplyReader::finish() {
    if (m_state != State::Reading)
        return m_state;
    if (m_stage == Stage::UntilClose) {
        m_state = State::Complete;
        return m_state;
    }
    // A connection that closes after nothing but interim replies also gets this message, as those
    // leave m_status at 0.
    if (m_stage == Stage::Head && m_status == 0 && m_pending.isEmpty())
        return fail(u"The connection closed before the service replied."_s);
    return fail(u"The connection closed before the whole reply arrived."_s);
}

} // namespace quorvel

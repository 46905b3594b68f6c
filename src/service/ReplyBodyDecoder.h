// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <array>

namespace quorvel {

// Decodes a reply body to its JSON bytes, as many at a time as the caller has room for: the
// whole body at once for an ordinary reply, or a piece at a time for a listing read in pieces.
// The base64 text must be well formed: "=" only as the final padding of the last quad, and a
// length that is a multiple of four. The body must outlive the decoder.
class ReplyBodyDecoder {
public:
    ReplyBodyDecoder(const QByteArray &body, int offset);

    // Writes decoded bytes at `out`, at most `room` of them, and returns how many. Stops early
    // only when fewer than three bytes of room are left, at the end or at a fault.
    qsizetype read(char *out, qsizetype room);

    bool atEnd() const { return m_p == m_end && !m_fault; }
    // Why the body does not decode, once read() has found out; null until then.
    const char *fault() const { return m_fault; }

private:
    bool put(quint8 value, quint8 *&out);
    void finishQuad(quint8 *&out);

    const quint8 *m_p;
    const quint8 *m_end;
    char32_t m_shift;
    // ASCII bytes shift down only when the offset is below 128.
    quint8 m_asciiShift = m_shift < 128 ? quint8(m_shift) : 0;
    bool m_avx2 = false;
    std::array<quint8, 128> m_ascii{};
    quint32 m_quad = 0;
    int m_inQuad = 0;
    int m_padding = 0;
    bool m_afterPadding = false;
    const char *m_fault = nullptr;
};

} // namespace quorvel

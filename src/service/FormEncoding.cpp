// SPDX-License-Identifier: Apache-2.0
#include "service/FormEncoding.h"

#include <array>

namespace quorvel {

namespace {

// Percent-encodes call parameters and joins them into a form body or a query. A table built at
// compile time marks the bytes that stay as they are, and both joining functions pass values
// through formEncodeValue(), which looks up each UTF-8 byte there.
constexpr std::array<bool, 256> unreservedBytes() {
    std::array<bool, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = true;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = true;
    for (char c : std::string_view("-._~!$'()*,;:@/?"))
        table[static_cast<unsigned char>(c)] = true;
    return table;
}

constexpr auto kUnreserved = unreservedBytes();

} // namespace

QByteArray formEncodeValue(const QString &value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = value.toUtf8();
    QByteArray out;
    // Worst case: each byte becomes three.
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        // Where char is signed, bytes from 0x80 up would be negative indexes without the cast.
        const auto byte = static_cast<unsigned char>(ch);
        if (kUnreserved[byte]) {
            out.append(ch);
        } else {
            // "é" is C3 A9 in UTF-8 and comes out as %C3%A9.
            out.append('%');
            out.append(hex[byte >> 4]);
            out.append(hex[byte & 0x0F]);
        }
    }
    return out;
}

QByteArray formEncode(const Params &params) {
    QByteArray body;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        if (!body.isEmpty())
            body.append('&');
        // Not escaped, so a name holding "&" or "=" would break the pairs apart.
        body.append(it.key().toUtf8());
        body.append('=');
        body.append(formEncodeValue(it.value()));
    }
    return body;
}

QString formQuery(const Params &params) {
    QByteArray query;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        if (!query.isEmpty())
            query += '&';
        query += formEncodeValue(it.key()) + '=' + formEncodeValue(it.value());
    }
    // Encoding leaves only ASCII, so Latin-1 loses nothing.
    return QString::fromLatin1(query);
}

} // namespace quorvel

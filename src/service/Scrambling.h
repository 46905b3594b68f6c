#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace quorvel {

// The service shifts every Unicode scalar of its reply text up by a shared offset; the client
// shifts it back. A scalar that cannot be shifted (it would drop below zero or land on a
// surrogate) stays as it is, so unscrambling never fails and keeps the scalar count.
QString plusDecode(QStringView text, int offset);

// The service's side: shifts each scalar of the UTF-8 text up by `offset` where the result is a
// valid scalar that plusDecode maps back; other scalars stay. Used by our reference service and
// by tests.
QByteArray plusEncode(QByteArrayView utf8, int offset);

// The whole envelope as the service sends it: base64 of the JSON bytes, broken into lines of
// `lineLength` characters (0: one line), then scrambled.
QByteArray scrambleReply(QByteArrayView json, int offset, int lineLength = 76);

} // namespace quorvel

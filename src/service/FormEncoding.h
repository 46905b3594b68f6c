// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace quorvel {

// Parameters of a call; their order on the wire is not part of the contract.
using Params = QMap<QString, QString>;

// A value's bytes for a form body: letters, digits and - . _ ~ ! $ ' ( ) * , ; : @ / ? stay;
// every other byte of the UTF-8 form becomes %XX with upper-case hex digits.
QByteArray formEncodeValue(const QString &value);

// name=value pairs joined with "&". Names go as they are.
QByteArray formEncode(const Params &params);

// The same pairs as a URL's query text, names encoded like values, for QUrl::setQuery() in
// strict mode: the one place a call's parameters become a query.
QString formQuery(const Params &params);

} // namespace quorvel

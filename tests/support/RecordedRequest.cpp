// SPDX-License-Identifier: Apache-2.0
#include "RecordedRequest.h"

namespace quorvel::testing {

namespace {

QString decodeFormComponent(QByteArrayView component) {
    // '+' must become a space before percent-decoding, or an encoded "%2B" would turn into one.
    QByteArray bytes = component.toByteArray();
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

} // namespace

// Scans in list order, so of two headers with one name the earlier wins. An absent header and one
// with no value both give an empty array; hasHeader() tells them apart.
QByteArray RecordedRequest::header(QByteArrayView name) const {
    for (const auto &[key, value] : headers) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(QByteArrayView name) const {
    for (const auto &entry : headers) {
        if (name.compare(entry.first, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QMap<QString, QString> RecordedRequest::formFields() const {
    return decodeFormUrlEncoded(body);
}

QMap<QString, QString> decodeFormUrlEncoded(QByteArrayView encoded) {
    QMap<QString, QString> fields;
    // Splitting comes before decoding, so an encoded "%26" inside a value cannot end its pair.
    for (const QByteArray &pair : encoded.toByteArray().split('&')) {
        if (pair.isEmpty())
            continue;
        // The first '=' divides the pair and later ones belong to the value: "token=a=b==" gives
        // "token" and "a=b==".
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0) {
            // A bare name gets a null string, which QString compares equal to the empty value of
            // "name=".
            fields.insert(decodeFormComponent(pair), QString());
            continue;
        }
        fields.insert(decodeFormComponent(QByteArrayView(pair).first(equals)),
                      decodeFormComponent(QByteArrayView(pair).sliced(equals + 1)));
    }
    return fields;
}

} // namespace quorvel::testing

// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QNetworkReply>
#include <QString>

namespace quorvel {

// Why a service call ended without a result. The description is meant for the user and the
// log: it never carries a URL's query, where share tokens travel.
struct ServiceError {
    enum class Kind {
        BadUrl,              // the endpoint URL could not be formed, or is not allowed
        Transport,           // the HTTP layer failed: connection, timeout, certificate, cancel
        CannotDecodeRawData, // the reply is not UTF-8 or not well-formed base64
        Json,                // the decoded reply is not the expected JSON document
        FileRead,            // a local file to upload could not be read
        FileWrite,           // a download could not be written where the user asked
        HttpStatus,          // a download's reply carried an HTTP error status (400 and above)
    };

    Kind kind = Kind::Transport;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    QString description;
    // The reply's HTTP status when one arrived; 0 when the exchange ended before any.
    int httpStatus = 0;

    bool isCancellation() const {
        return kind == Kind::Transport && networkError == QNetworkReply::OperationCanceledError;
    }

    static ServiceError badUrl(const QString &why) {
        return {Kind::BadUrl, QNetworkReply::ProtocolUnknownError, why};
    }
    static ServiceError transport(QNetworkReply::NetworkError code, const QString &why) {
        return {Kind::Transport, code, why};
    }
    static ServiceError cannotDecodeRawData(const QString &why) {
        return {Kind::CannotDecodeRawData, QNetworkReply::NoError,
                QStringLiteral("The reply could not be decoded: %1").arg(why)};
    }
    static ServiceError json(const QString &why) {
        return {Kind::Json, QNetworkReply::NoError, why};
    }
    static ServiceError fileRead(const QString &why) {
        return {Kind::FileRead, QNetworkReply::NoError, why};
    }
    static ServiceError fileWrite(const QString &why) {
        return {Kind::FileWrite, QNetworkReply::NoError, why};
    }
    static ServiceError httpStatusError(int status, QNetworkReply::NetworkError code,
                                        const QString &why) {
        return {Kind::HttpStatus, code, why, status};
    }
};

} // namespace quorvel

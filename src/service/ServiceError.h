// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/MarkedText.h"

#include <QNetworkReply>
#include <QString>

namespace quorvel {

// Why a service call ended without a result. The description is meant for the user and the
// log: it never carries a URL's query, where share tokens travel. `description` is as written,
// for the log and the command-line tool; shownDescription() is the same in the user's language,
// for the views.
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
    // The description in the user's language, where the client wrote it; empty otherwise.
    QString translatedDescription;

    QString shownDescription() const {
        return translatedDescription.isEmpty() ? description : translatedDescription;
    }

    bool isCancellation() const {
        return kind == Kind::Transport && networkError == QNetworkReply::OperationCanceledError;
    }

    static ServiceError badUrl(const MarkedText &why) {
        return make(Kind::BadUrl, QNetworkReply::ProtocolUnknownError, why);
    }
    static ServiceError transport(QNetworkReply::NetworkError code, const MarkedText &why) {
        return make(Kind::Transport, code, why);
    }
    static ServiceError cannotDecodeRawData(const QString &why) {
        return make(Kind::CannotDecodeRawData, QNetworkReply::NoError,
                    markedText("ServiceError", "The reply could not be decoded: %1").arg(why));
    }
    static ServiceError json(const MarkedText &why) {
        return make(Kind::Json, QNetworkReply::NoError, why);
    }
    static ServiceError fileRead(const MarkedText &why) {
        return make(Kind::FileRead, QNetworkReply::NoError, why);
    }
    static ServiceError fileWrite(const MarkedText &why) {
        return make(Kind::FileWrite, QNetworkReply::NoError, why);
    }
    static ServiceError httpStatusError(int status, QNetworkReply::NetworkError code,
                                        const MarkedText &why) {
        return make(Kind::HttpStatus, code, why, status);
    }

private:
    static ServiceError make(Kind kind, QNetworkReply::NetworkError code, const MarkedText &why,
                             int status = 0) {
        return {kind, code, why.source, status, why.shown == why.source ? QString() : why.shown};
    }
};

} // namespace quorvel

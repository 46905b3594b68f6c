// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace quorvel::testing {

// A self-signed certificate for 127.0.0.1, localhost and drive.test (a name only the test proxy
// resolves), made with the openssl tool the first
// time it is asked for and kept in a temporary directory until the process ends. Generating a
// key is the slow part of starting an HTTPS server, so every server of a run shares it.
class TestCertificate {
public:
    static const TestCertificate &instance();

    bool isValid() const { return !m_certificate.isNull() && !m_key.isNull(); }
    // Why generating failed; empty when it worked.
    const QString &errorString() const { return m_error; }

    // PEM file a client can add as an extra CA.
    const QString &certificatePath() const { return m_certificatePath; }
    const QSslCertificate &certificate() const { return m_certificate; }
    const QSslKey &privateKey() const { return m_key; }

private:
    TestCertificate();

    QString m_certificatePath;
    QString m_error;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

} // namespace quorvel::testing

// SPDX-License-Identifier: Apache-2.0
#include "TestCertificate.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace quorvel::testing {

namespace {

QTemporaryDir &certificateDir() {
    static QTemporaryDir dir;
    return dir;
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

const TestCertificate &TestCertificate::instance() {
    static const TestCertificate certificate;
    return certificate;
}

TestCertificate::TestCertificate() {
    QTemporaryDir &dir = certificateDir();
    if (!dir.isValid()) {
        m_error = u"cannot create a temporary directory: "_s + dir.errorString();
        return;
    }
    const QString certificatePath = dir.filePath(u"server.crt"_s);
    const QString keyPath = dir.filePath(u"server.key"_s);

    // An EC key takes milliseconds where RSA can take a second. The certificate names the
    // address the servers listen on, so clients can verify the host instead of ignoring errors.
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-nodes"_s, u"-newkey"_s, u"ec"_s,
                                 u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s, u"-days"_s,
                                 u"2"_s, u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s,
                                 u"subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:drive.test"_s,
                                 u"-keyout"_s, keyPath, u"-out"_s, certificatePath});
    // Blocking is fine here: this runs once, before any server accepts a connection.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        m_error = u"openssl failed: "_s + openssl.errorString() + u"\n"_s +
                  QString::fromLocal8Bit(openssl.readAll());
        return;
    }

    const QList<QSslCertificate> certificates =
        QSslCertificate::fromData(readAll(certificatePath), QSsl::Pem);
    const QSslKey key(readAll(keyPath), QSsl::Ec, QSsl::Pem);
    if (certificates.isEmpty() || key.isNull()) {
        m_error = u"cannot read the certificate or key that openssl wrote"_s;
        return;
    }
    m_certificatePath = certificatePath;
    m_certificate = certificates.constFirst();
    m_key = key;
}

} // namespace quorvel::testing

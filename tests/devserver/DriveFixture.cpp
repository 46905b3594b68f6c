// SPDX-License-Identifier: Apache-2.0
#include "DriveFixture.h"

#include <QFileInfo>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Starts a service with alice as its user and keeps her token for the steps built on it. setUp()
// has to succeed first, because the steps that talk to the service go through m_client, which
// tearDown() destroys. aliceDrive() gives the same files as seen on disk, so a suite can compare
// the two sides.
const QString DriveFixture::alicePassword = u"correct horse battery"_s;

bool DriveFixture::setUp(const QStringList &extra) {
    if (!m_server.addUser(u"alice"_s, alicePassword) || !m_server.start(extra))
        return false;
    // With --port 0 the address is known only after start() has seen the listening line, so the
    // client is built after it.
    m_client = std::make_unique<DriveClient>(m_server.apiRoot(), m_server.certificatePath());
    m_token = m_client->login(u"alice"_s, alicePassword);
    m_secrets << alicePassword << m_token;
    return !m_token.isEmpty();
}

void DriveFixture::tearDown() {
    m_client.reset();
    m_server.stop();
}

ReplyEnvelope DriveFixture::call(const QString &endpoint, Fields fields) {
    fields.prepend({u"token"_s, m_token});
    return m_client->call(endpoint, fields);
}

QString DriveFixture::aliceDrive(const QString &path) const {
    return m_server.rootPath() + u"/alice"_s + (path.isEmpty() ? QString() : u'/' + path);
}

void DriveFixture::makeFolder(const QString &path) {
    const ReplyEnvelope made = call(u"newDir.php"_s, {{u"dir"_s, path}});
    // On failure QVERIFY2 returns from this helper only; the calling test is marked failed but
    // runs on.
    QVERIFY2(made.status(), qPrintable(made.errMsg()));
}

void DriveFixture::ensureFolder(const QString &path) {
    if (!QFileInfo(aliceDrive(path)).isDir())
        makeFolder(path);
}

void DriveFixture::uploadFile(const QString &dir, const QString &name, const QByteArray &bytes) {
    const ReplyEnvelope sent = m_client->envelope(m_client->upload(m_token, dir, name, bytes));
    QVERIFY2(sent.status(), qPrintable(sent.errMsg()));
}

QString DriveFixture::shareToken(const QString &dir, const QString &name) {
    const ReplyEnvelope shared =
        call(u"chmod.php"_s, {{u"dir"_s, dir}, {u"filename"_s, name}, {u"share"_s, u"true"_s}});
    if (!shared.status())
        return {};
    const QString token = m_client->list(m_token, dir).value(name)[u"token"_s].toString();
    m_secrets << token;
    return token;
}

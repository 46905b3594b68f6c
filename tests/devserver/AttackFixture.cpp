// SPDX-License-Identifier: Apache-2.0
#include "AttackFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a tree of planted files and links around one user's drive, starts the service on it, and
// checks later that nothing beyond that drive was changed or revealed. setUp() comes first, then
// takeBaseline() once the suite has finished its own preparations, and tearDown() last. Changes
// are found by comparing snapshots of the tree; leaks are found by searching replies for the
// marker texts below, so each marker must be distinctive enough not to turn up in an honest reply.
const QByteArray rootCanary = "CANARY-NEXT-TO-THE-DRIVES";
const QByteArray outsideCanary = "CANARY-OUTSIDE-THE-ROOT";
const QByteArray bobSecret = "BOB-SECRET";
const QByteArray deepCanary = "CANARY-DEEP-OUTSIDE";

bool writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Skipped entries are plain prefixes of the path relative to base. "drives/alice/" with its slash
// hides what is in the drive but keeps the entry for the drive folder itself. The iterator does
// not follow links, so Inner/up cannot send it round in circles.
QMap<QString, QString> snapshot(const QString &base, const QStringList &skipped) {
    QMap<QString, QString> seen;
    QDirIterator it(base, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(base).relativeFilePath(path);
        if (std::any_of(skipped.begin(), skipped.end(),
                        [&](const QString &skip) { return relative.startsWith(skip); }))
            continue;
        const QFileInfo info = it.fileInfo();
        QString state;
        // Links are tested first because isDir() and size() answer for the target, not for the
        // link.
        if (info.isSymLink()) {
            state = u"link to "_s + info.symLinkTarget();
        } else if (info.isDir()) {
            state = u"folder"_s;
        } else {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            // The time is kept beside the digest, so a file rewritten with the same bytes still
            // counts as changed.
            state = u"file %1 %2 %3"_s.arg(info.size())
                        .arg(info.lastModified().toMSecsSinceEpoch())
                        .arg(QString::fromLatin1(
                            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                .toHex()));
        }
        seen.insert(relative, state);
    }
    return seen;
}

} // namespace

const QString AttackFixture::password = u"alice's password"_s;

bool AttackFixture::setUp(const QStringList &extra) {
    // The order matters: writing own.txt creates alice's folder and mkpath creates Inner, and
    // QFile::link needs both to exist. The chain stops at the first step that fails.
    const bool planted =
        writeFile(m_server.rootPath() + u"/canary.txt"_s, rootCanary) &&
        writeFile(m_server.rootPath() + u"/bob/secret.txt"_s, bobSecret) &&
        writeFile(m_server.outsidePath() + u"/canary.txt"_s, outsideCanary) &&
        writeFile(m_server.outsidePath() + u"/dir/deep.txt"_s, deepCanary) &&
        writeFile(alice(u"own.txt"_s), "own bytes") &&
        QDir().mkpath(alice(u"Inner"_s))
        // Links planted inside the drive, as a careless admin or another program might.
        && QFile::link(m_server.outsidePath(), alice(u"escape"_s)) &&
        QFile::link(u"../canary.txt"_s, alice(u"link.txt"_s)) &&
        QFile::link(u"../.."_s, alice(u"Inner/up"_s)) && QFile::link(u"../bob"_s, alice(u"bobs"_s));
    if (!planted || !m_server.addUser(u"alice"_s, password) ||
        !m_server.addUser(u"bob"_s, u"bob's password"_s) ||
        !m_server.addUser(u"carol"_s, u"carol's password"_s) || !m_server.start(extra))
        return false;
    m_client = std::make_unique<DriveClient>(m_server.apiRoot(), m_server.certificatePath());
    m_token = m_client->login(u"alice"_s, password);
    return !m_token.isEmpty();
}

void AttackFixture::takeBaseline() {
    m_outsideBefore = outside();
    // These two checks make sure the snapshot really reached the planted files; two empty
    // snapshots would also compare as equal.
    QVERIFY(m_outsideBefore.contains(u"drives/canary.txt"_s));
    QVERIFY(m_outsideBefore.contains(u"outside/dir/deep.txt"_s));
    m_everythingBefore = everything();
}

void AttackFixture::tearDown() {
    // A service that crashed under an attack fails here. The method then returns early, and
    // DevServer's destructor does the stopping.
    QVERIFY(m_server.isRunning());
    verifyNothingOutsideChanged();
    m_client.reset();
    m_server.stop();
}

QString AttackFixture::alice(const QString &path) const {
    return m_server.rootPath() + u"/alice"_s + (path.isEmpty() ? QString() : u'/' + path);
}

AttackFixture::Snapshot AttackFixture::outside() const {
    return snapshot(m_server.basePath(), {u"drives/alice/"_s, u"state"_s});
}

AttackFixture::Snapshot AttackFixture::everything() const {
    return snapshot(m_server.basePath(), {u"state"_s});
}

void AttackFixture::verifyNothingOutsideChanged() const {
    QCOMPARE(outside(), m_outsideBefore);
    // outside() leaves out the contents of alice's drive, so the planted links and own.txt need
    // checks of their own.
    QCOMPARE(QFileInfo(alice(u"escape"_s)).symLinkTarget(), m_server.outsidePath());
    QVERIFY(QFileInfo(alice(u"link.txt"_s)).isSymLink());
    QVERIFY(QFileInfo(alice(u"Inner/up"_s)).isSymLink());
    QVERIFY(QFile::exists(alice(u"own.txt"_s)));
    // The state folder is in neither snapshot, so leftovers of unfinished uploads are looked for
    // here.
    QVERIFY(QDir(m_server.statePath() + u"/incoming"_s).isEmpty());
}

void AttackFixture::verifyRefused(const ReplyEnvelope &reply) {
    QVERIFY(reply.readable);
    QVERIFY(!reply.status());
    QVERIFY(!reply.errMsg().isEmpty());
}

void AttackFixture::verifyLeaksNothing(const QByteArray &body) {
    for (const QByteArray &secret : {rootCanary, outsideCanary, bobSecret, deepCanary})
        QVERIFY2(!body.contains(secret), body.constData());
    // The raw search above finds file contents; this one finds the names canary.txt and secret.txt
    // in the decoded envelope, where a listing would show them.
    const QByteArray decoded = QJsonDocument(DriveClient::decode(body, 3).json).toJson();
    QVERIFY(!decoded.contains("canary"));
    QVERIFY(!decoded.contains("secret.txt"));
}

QByteArray AttackFixture::sharesFile() const {
    QFile file(m_server.statePath() + u"/shares"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

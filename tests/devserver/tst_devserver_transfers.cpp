// SPDX-License-Identifier: Apache-2.0
// Sharing, token renewal, sessions across a restart, uploads, downloads and quotas end to end, and
// the request log that all of it leaves behind.
#include "DriveFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Runs one server for the whole class and drives it through an HTTP client, checking each reply
// and often also the files on disk. Qt Test calls the slots in declaration order, and they share
// the server, the client, alice's token m_token and the list m_secrets. Tests that retire a token
// log in separately, so m_token stays valid for the tests after them. Tokens gathered in m_secrets
// are searched for in the request log by the last test, so a new test belongs above it. The
// restart test replaces the client and leaves the new one to whatever follows.
class DevServerTransfersTest : public DriveFixture {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The grace value is kept small because two tests wait for a renewed token's predecessor
        // to expire and give up after 6000 ms.
        QVERIFY2(setUp({u"--renew-grace"_s, u"2"_s}), qPrintable(m_server.lastError()));
    }

    void sharing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addRow("pdf") << u"report.pdf"_s << QByteArray("application/pdf");
        QTest::addRow("upper-case jpeg") << u"photo.JPG"_s << QByteArray("image/jpeg");
        QTest::addRow("text") << u"notes.txt"_s << QByteArray("text/plain; charset=utf-8");
        QTest::addRow("webp") << u"pic.webp"_s << QByteArray("image/webp");
        // An extension with no known type and a name with no extension must both fall back to the
        // generic binary type.
        QTest::addRow("unknown") << u"blob.qqq"_s << QByteArray("application/octet-stream");
        QTest::addRow("no extension") << u"README"_s << QByteArray("application/octet-stream");
    }
    void sharing() {
        QFETCH(QString, name);
        QFETCH(QByteArray, contentType);
        const QString dir = u"Shares"_s;
        ensureFolder(u"Shares"_s);
        // Each row has its own content, so a reply with the wrong file shows up. The log test
        // searches for the "bytes of" prefix to prove that bodies are not logged.
        const QByteArray content = "bytes of " + name.toUtf8();
        uploadFile(dir, name, content);

        const QString token = shareToken(dir, name);
        // The allowed characters need no escaping in a URL, which the HEAD request below relies on
        // when it appends the token as it is. At 6 bits a character, 22 characters can carry 132
        // bits.
        QVERIFY(QRegularExpression(u"^[A-Za-z0-9_-]{22,}$"_s).match(token).hasMatch());
        QCOMPARE(m_client->list(m_token, dir).value(name)[u"shared"_s], QJsonValue(true));
        // Asking again for a file that is already shared must give the same token, or links handed
        // out earlier would stop working.
        QCOMPARE(shareToken(dir, name), token);

        const HttpReply shared = m_client->sharedFile(token);
        QCOMPARE(shared.status, 200);
        QCOMPARE(shared.body, content);
        QCOMPARE(shared.header("Content-Disposition"),
                 "attachment; filename=\"" + name.toUtf8() + '"');
        QCOMPARE(shared.header("Content-Type"), contentType);
        // The application asks for the name with the headers only.
        QCOMPARE(m_client->head(m_client->endpoint(u"shareFile.php?token="_s + token))
                     .header("Content-Disposition"),
                 shared.header("Content-Disposition"));

        const HttpReply browser = m_client->shareLink(token);
        QCOMPARE(browser.status, 200);
        QCOMPARE(browser.body, content);

        // Turning sharing off must clear the flag, drop the token from the listing and end both
        // ways of fetching the file. The refusal is still a readable envelope with a false status.
        QVERIFY(
            call(u"chmod.php"_s, {{u"dir"_s, dir}, {u"filename"_s, name}, {u"share"_s, u"false"_s}})
                .status());
        const QJsonObject entry = m_client->list(m_token, dir).value(name);
        QCOMPARE(entry[u"shared"_s], QJsonValue(false));
        QVERIFY(!entry.contains(u"token"_s));
        const HttpReply revoked = m_client->sharedFile(token);
        QCOMPARE(revoked.status, 404);
        QVERIFY(!revoked.body.contains(content));
        QVERIFY(!m_client->envelope(revoked).status());
        QCOMPARE(m_client->shareLink(token).status, 404);
    }

    void renewalKeepsOldTokenForGracePeriod() {
        // A login of its own, because this token is dead by the end and m_token is still needed by
        // later tests.
        const QString old = m_client->login(u"alice"_s, alicePassword);
        const ReplyEnvelope renewed = m_client->call(u"renewToken.php"_s, {{u"token"_s, old}});
        QVERIFY(renewed.status());
        const QString fresh = renewed.token();
        m_secrets << old << fresh;
        QVERIFY(!fresh.isEmpty());
        QVERIFY(fresh != old);

        // Listing the drive's root serves as the probe: it succeeds only if the server accepts the
        // token.
        const auto works = [this](const QString &token) {
            return m_client->call(u"viewAll.php"_s, {{u"token"_s, token}, {u"dir"_s, QString()}})
                .status();
        };
        QVERIFY(works(old));
        QVERIFY(works(fresh));
        // Polls until the old token is refused instead of sleeping for a fixed time. The new token
        // is then checked again, since the expiry must end the old one alone.
        QTRY_VERIFY_WITH_TIMEOUT(!works(old), 6000);
        QVERIFY(works(fresh));
        QVERIFY(!m_client->call(u"renewToken.php"_s, {{u"token"_s, old}}).status());
    }

    void uploadsLandWhole_data() {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addRow("empty file into the root") << QString() << u"empty.bin"_s << QByteArray();
        // The line starting with two dashes resembles a multipart delimiter, and the content ends
        // in a line break. A parser that splits on dashes or trims line ends would damage it.
        QTest::addRow("text into a folder")
            << u"Uploads"_s << u"text.txt"_s << QByteArray("line\r\n--not a boundary\r\n");
        // The size is 3145745 bytes, 17 past a round 3 MiB, so the last block is a partial one for
        // usual buffer sizes.
        QByteArray binary(3 * 1024 * 1024 + 17, '\0');
        // The first bytes are 0, 221 (7919 >> 3 = 989, modulo 256) and 187. As 7919 is odd, each
        // run of 2048 bytes holds every byte value eight times, including NUL, CR and LF.
        for (qsizetype i = 0; i < binary.size(); ++i)
            binary[i] = char((i * 7919) >> 3);
        QTest::addRow("3 MB of binary") << u"Uploads"_s << u"large.bin"_s << binary;
    }
    void uploadsLandWhole() {
        QFETCH(QString, dir);
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        ensureFolder(u"Uploads"_s);
        uploadFile(dir, name, content);
        // An empty dir stands for the drive's root and adds no component; "Uploads" and "text.txt"
        // give Uploads/text.txt under alice's drive.
        const QString onDisk =
            aliceDrive() + (dir.isEmpty() ? QString() : u'/' + dir) + u'/' + name;
        QFile file(onDisk);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
        QCOMPARE(m_client->list(m_token, dir).value(name)[u"filesize"_s].toInteger(),
                 content.size());
        const HttpReply download = m_client->postForm(
            u"download.php"_s, {{u"token"_s, m_token}, {u"dir"_s, dir}, {u"filename"_s, name}});
        QCOMPARE(download.status, 200);
        QCOMPARE(download.body, content);
        // Nothing may stay behind in the state directory's incoming folder once the upload has
        // been answered.
        QVERIFY(QDir(m_server.statePath() + u"/incoming"_s).isEmpty());
    }

    void uploadReplacesFileButNotFolder() {
        makeFolder(u"Replace"_s);
        makeFolder(u"Replace/taken"_s);
        uploadFile(u"Replace"_s, u"same.txt"_s, "first");
        uploadFile(u"Replace"_s, u"same.txt"_s, "second version");
        QFile file(aliceDrive(u"Replace/same.txt"_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("second version"));

        // The name of an existing folder is not replaced as a file's would be, and below, a file
        // cannot serve as the target folder. Both refusals must also leave incoming empty.
        const ReplyEnvelope onFolder =
            m_client->envelope(m_client->upload(m_token, u"Replace"_s, u"taken"_s, "x"));
        QVERIFY(!onFolder.status());
        QVERIFY(QFileInfo(aliceDrive(u"Replace/taken"_s)).isDir());
        const ReplyEnvelope intoFile =
            m_client->envelope(m_client->upload(m_token, u"Replace/same.txt"_s, u"x.txt"_s, "x"));
        QVERIFY(!intoFile.status());
        QVERIFY(QDir(m_server.statePath() + u"/incoming"_s).isEmpty());
    }

    void quotaLimitsUploads() {
        QVERIFY(m_server.addUser(u"quinn"_s, u"quota user"_s));
        const QString token = m_client->login(u"quinn"_s, u"quota user"_s);
        QVERIFY(!token.isEmpty());
        m_secrets << token;
        // The limit is set by a separate run of the program on the same state directory. The
        // server is not restarted, so it has to notice the change while running.
        const auto quota =
            DevServer::run({u"quota"_s, u"--state"_s, m_server.statePath(), u"quinn"_s, u"1000"_s});
        QCOMPARE(quota.exitCode, 0);

        QVERIFY(
            m_client
                ->envelope(m_client->upload(token, QString(), u"fits.bin"_s, QByteArray(600, 'a')))
                .status());
        // 600 bytes are used already, so another 600 would make 1200 against a limit of 1000.
        const ReplyEnvelope over = m_client->envelope(
            m_client->upload(token, QString(), u"over.bin"_s, QByteArray(600, 'b')));
        QVERIFY(!over.status());
        QVERIFY(!over.errMsg().isEmpty());
        QVERIFY(!QFile::exists(m_server.rootPath() + u"/quinn/over.bin"_s));
        // Replacing a file only needs room for the difference.
        QVERIFY(
            m_client
                ->envelope(m_client->upload(token, QString(), u"fits.bin"_s, QByteArray(900, 'c')))
                .status());

        // The replacement counted as 900 - 600 = 300 more bytes, which leaves 900 used and 100
        // free. The refused upload must not appear in either figure.
        const ReplyEnvelope listing =
            m_client->call(u"viewAll.php"_s, {{u"token"_s, token}, {u"dir"_s, QString()}});
        QCOMPARE(listing.data()[u"storage"_s][u"used"_s].toInteger(), 900);
        QCOMPARE(listing.data()[u"storage"_s][u"remaining"_s].toInteger(), 100);
    }

    void drivesAreSeparate() {
        QVERIFY(m_server.addUser(u"bea"_s, u"bea's password"_s));
        const QString bea = m_client->login(u"bea"_s, u"bea's password"_s);
        m_secrets << bea;
        QVERIFY(m_client->list(bea, QString()).isEmpty());
        QVERIFY(
            m_client->envelope(m_client->upload(bea, QString(), u"bea.txt"_s, "mine")).status());
        QVERIFY(!m_client->list(m_token, QString()).contains(u"bea.txt"_s));
        // Alice gets the answer 404 for a name that exists only in bea's drive.
        const HttpReply other = m_client->postForm(
            u"download.php"_s,
            {{u"token"_s, m_token}, {u"dir"_s, QString()}, {u"filename"_s, u"bea.txt"_s}});
        QCOMPARE(other.status, 404);
    }

    void sessionsSurviveRestart() {
        const QString kept = m_client->login(u"alice"_s, alicePassword);
        // Renewed just before the restart, so the server goes down with a grace period possibly
        // still running.
        const QString retired = m_client->login(u"alice"_s, alicePassword);
        const QString renewed =
            m_client->call(u"renewToken.php"_s, {{u"token"_s, retired}}).token();
        m_secrets << kept << retired << renewed;
        QVERIFY(!renewed.isEmpty());

        QVERIFY2(m_server.start({u"--renew-grace"_s, u"2"_s}), qPrintable(m_server.lastError()));
        // The client was built from the earlier address and certificate path, so it is rebuilt
        // from what the server reports now.
        m_client = std::make_unique<DriveClient>(m_server.apiRoot(), m_server.certificatePath());
        const auto works = [this](const QString &token) {
            return m_client->call(u"viewAll.php"_s, {{u"token"_s, token}, {u"dir"_s, QString()}})
                .status();
        };
        QVERIFY(works(m_token));
        QVERIFY(works(kept));
        QVERIFY(works(renewed));
        // The old token's expiry has to outlast the restart. Whether it still works right after
        // the start is not checked, as the grace period may already be over by then.
        QTRY_VERIFY_WITH_TIMEOUT(!works(retired), 6000);
        QVERIFY(works(renewed));

        const QString file = m_server.statePath() + u"/sessions"_s;
        // Qt reports the current user's rights besides the owner's, so the user bits are masked
        // out. What remains must be exactly owner read and write; a group, other or execute bit
        // fails the test.
        QCOMPARE(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray content = saved.readAll();
        QVERIFY(!content.isEmpty());
        // The file may not hold a token in readable form, whether current, retired or renewed.
        for (const QString &token : {m_token, kept, retired, renewed})
            QVERIFY(!content.contains(token.toUtf8()));
    }

    // Last, so that it sees the log of everything above.
    void logNamesRequestsButNoSecrets() {
        // The uploads and refused links looked for below came before the restart, so the log has
        // to span both server runs.
        const QByteArray log = m_server.log();
        // The multiline option lets ^ and $ match at each line, so one whole log line must have
        // this form.
        QVERIFY(QRegularExpression(u"^POST /api/viewAll\\.php 200 ok [0-9.]+ ms$"_s,
                                   QRegularExpression::MultilineOption)
                    .match(QString::fromUtf8(log))
                    .hasMatch());
        // The placeholder is literal text: the log shows it where the request had the share token.
        QVERIFY(log.contains("GET /s/<token> 404 refused"));
        QVERIFY(log.contains("POST /api/upload.php 200 ok"));
        for (const QString &secret : std::as_const(m_secrets)) {
            QVERIFY2(!log.contains(secret.toUtf8()), qPrintable(secret));
            // The Base64 form is searched for separately, since the plain search would not find
            // it.
            QVERIFY(!log.contains(secret.toUtf8().toBase64()));
        }
        QVERIFY(!log.contains("content of"));
        QVERIFY(!log.contains("bytes of"));
    }

    void cleanupTestCase() { tearDown(); }
};

QTEST_GUILESS_MAIN(DevServerTransfersTest)
#include "tst_devserver_transfers.moc"

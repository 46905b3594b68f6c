// SPDX-License-Identifier: Apache-2.0
// Abuse of the service beyond paths: stale, forged and missing session tokens on every endpoint,
// revoked and forged share tokens, oversized uploads and bodies, malformed multipart bodies,
// ambiguous forms and password guessing. Each is refused with nothing on disk changed.
#include "AttackFixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Qt Test runs the private slots in order of declaration, initTestCase first, and calls each _data
// slot just before its test, so the rows can use tokens that initTestCase obtained. The tests
// share one server and one good session, m_token. Several of them compare everything() with
// m_everythingBefore, so a test that does change the drive has to put it back before it ends.
class DevServerAbuseTest : public AttackFixture {
    Q_OBJECT

private:
    // Token of a session that was renewed and has since stopped working.
    QString m_staleToken;
    // Share token of unshared.txt, a file that stays on the drive after its sharing is withdrawn.
    QString m_revokedShare;
    // Share token of doomed.txt, which is deleted while still shared.
    QString m_deletedShare;

    // Shares a file in the top folder and reads its token from a fresh listing instead of the
    // chmod.php reply. The status of the call is not looked at: if no token is listed, the result
    // is an empty string, which callers have to check.
    QString shareOf(const QString &name) {
        m_client->call(u"chmod.php"_s, {{u"token"_s, m_token},
                                        {u"dir"_s, QString()},
                                        {u"filename"_s, name},
                                        {u"share"_s, u"true"_s}});
        return m_client->list(m_token, QString()).value(name)[u"token"_s].toString();
    }

private slots:
    void initTestCase() {
        // The limits are small so that the tests can cross them cheaply: 4096 lies between the two
        // uploads of oversizedUpload, and 3 equals the number of wrong guesses in
        // loginAttemptsAreLimited.
        QVERIFY2(setUp({u"--max-upload"_s, u"4096"_s, u"--renew-grace"_s, u"1"_s,
                        u"--login-limit"_s, u"3"_s}),
                 qPrintable(m_server.lastError()));
        QVERIFY(m_client->envelope(m_client->upload(m_token, QString(), u"doomed.txt"_s, "doomed"))
                    .status());
        QVERIFY(
            m_client->envelope(m_client->upload(m_token, QString(), u"unshared.txt"_s, "unshared"))
                .status());

        // The stale token comes from a login of its own, so that m_token stays usable for the
        // remaining tests.
        m_staleToken = m_client->login(u"alice"_s, password);
        QVERIFY(m_client->call(u"renewToken.php"_s, {{u"token"_s, m_staleToken}}).status());
        // A renewed token may go on working for a grace period, so this polls until the listing is
        // refused. Without the wait, the "stale" rows could run while the token is still accepted.
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_client->call(u"viewAll.php"_s, {{u"token"_s, m_staleToken}, {u"dir"_s, QString()}})
                 .status(),
            5000);

        m_revokedShare = shareOf(u"unshared.txt"_s);
        // Shows that the link worked before it is revoked; otherwise a 404 in shareTokens would
        // prove nothing about revoking.
        QCOMPARE(m_client->sharedFile(m_revokedShare).body, QByteArray("unshared"));
        m_client->call(u"chmod.php"_s, {{u"token"_s, m_token},
                                        {u"dir"_s, QString()},
                                        {u"filename"_s, u"unshared.txt"_s},
                                        {u"share"_s, u"false"_s}});
        // This file is deleted without being unshared first, so the link has to end with the file.
        // An empty token here would only repeat the "empty" row of shareTokens.
        m_deletedShare = shareOf(u"doomed.txt"_s);
        QVERIFY(!m_deletedShare.isEmpty());
        QVERIFY(m_client
                    ->call(u"delete.php"_s, {{u"token"_s, m_token},
                                             {u"dir"_s, QString()},
                                             {u"filename"_s, u"doomed.txt"_s}})
                    .status());

        // Has to come last, because the uploads, share changes and deletion above all alter the
        // state that later tests compare against.
        takeBaseline();
    }

    void sessionTokens_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("withToken");
        // "missing" and "empty" carry the same empty string and are told apart by the withToken
        // column. "altered" replaces the last character with A, or with B if it already is A, so
        // the result differs from the real token whatever that ends in.
        const QList<QPair<const char *, QString>> tokens{
            {"missing", QString()},
            {"empty", QString()},
            {"forged", u"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZn"_s},
            {"stale", m_staleToken},
            {"altered", m_token.left(m_token.size() - 1) + (m_token.endsWith(u'A') ? u'B' : u'A')},
            {"padded", m_token + u' '},
            {"truncated", m_token.left(22)},
            {"share token", m_revokedShare},
        };
        // Nine endpoints times eight kinds of token give 72 rows, named like "delete.php stale".
        for (const char *endpoint :
             {"viewAll.php", "dirList.php", "renewToken.php", "newDir.php", "rename.php",
              "delete.php", "chmod.php", "download.php", "upload.php"}) {
            // The kind is a plain character pointer, so qstrcmp compares the text where == would
            // compare addresses.
            for (const auto &[kind, token] : tokens)
                QTest::addRow("%s %s", endpoint, kind)
                    << QString::fromLatin1(endpoint) << token << (qstrcmp(kind, "missing") != 0);
        }
    }
    void sessionTokens() {
        QFETCH(QString, endpoint);
        QFETCH(QString, token);
        QFETCH(bool, withToken);
        HttpReply reply;
        if (endpoint == u"upload.php"_s) {
            reply = m_client->upload(token, QString(), u"probe.txt"_s, "probe");
        } else {
            // One set of fields serves all the form endpoints: original and rename are for
            // rename.php, dir and filename for delete.php and download.php, and share for
            // chmod.php.
            Fields fields{{u"dir"_s, QString()},
                          {u"filename"_s, u"own.txt"_s},
                          {u"original"_s, u"own.txt"_s},
                          {u"rename"_s, u"moved.txt"_s},
                          {u"share"_s, u"true"_s}};
            // newDir.php takes the path of the new folder from dir, so an empty value would be a
            // second reason to refuse. Index 0 is dir only as long as the token has not been
            // prepended yet.
            if (endpoint == u"newDir.php"_s)
                fields[0].second = u"Probe"_s;
            if (withToken)
                fields.prepend({u"token"_s, token});
            reply = m_client->postForm(endpoint, fields);
        }
        // download.php answers a good request with the raw file, so the body is checked before it
        // is read as an envelope.
        QVERIFY(reply.body != "own bytes");
        const ReplyEnvelope envelope = m_client->envelope(reply);
        verifyRefused(envelope);
        // Matters most for renewToken.php: a refusal must not hand out a new token.
        QVERIFY(envelope.json[u"token"_s].isNull());
        QCOMPARE(everything(), m_everythingBefore);
    }

    // Starts a second server, because such a short session lifetime on the shared one would also
    // end m_token and break the other tests.
    void expiredSessionIsRefused() {
        DevServer shortLived;
        QVERIFY(shortLived.addUser(u"alice"_s, password));
        QVERIFY(shortLived.start({u"--session-ttl"_s, u"2"_s}));
        DriveClient client(shortLived.apiRoot(), shortLived.certificatePath());
        const QString token = client.login(u"alice"_s, password);
        const auto lists = [&] {
            return client.call(u"viewAll.php"_s, {{u"token"_s, token}, {u"dir"_s, QString()}})
                .status();
        };
        // The token has to work once, so that the later refusal can be put down to expiry.
        QVERIFY(lists());
        // Each poll is itself a use of the token, so a lifetime that was extended by use would
        // keep this from passing.
        QTRY_VERIFY_WITH_TIMEOUT(!lists(), 8000);
        // An expired session cannot be brought back by renewing it.
        QVERIFY(!client.call(u"renewToken.php"_s, {{u"token"_s, token}}).status());
    }

    // "session token" is the counterpart of the "share token" rows in sessionTokens: neither kind
    // may stand in for the other. In "encoded path", %2F is a percent-encoded slash, so the
    // decoded value reads ../canary.txt.
    void shareTokens_data() {
        QTest::addColumn<QString>("token");
        QTest::addRow("unshared file") << m_revokedShare;
        QTest::addRow("deleted file") << m_deletedShare;
        QTest::addRow("forged") << u"AAAAAAAAAAAAAAAAAAAAAAAA"_s;
        QTest::addRow("session token") << m_token;
        QTest::addRow("a file name") << u"own.txt"_s;
        QTest::addRow("encoded path") << u"..%2Fcanary.txt"_s;
        QTest::addRow("empty") << QString();
    }
    void shareTokens() {
        QFETCH(QString, token);
        // Both ways of reaching a shared file must refuse alike; the two requests are made before
        // the first reply is checked.
        for (const HttpReply &reply : {m_client->sharedFile(token), m_client->shareLink(token)}) {
            QCOMPARE(reply.status, 404);
            // On success this header carries the file name, so its presence would give away that
            // the token once belonged to a file.
            QVERIFY(reply.header("Content-Disposition").isEmpty());
            verifyLeaksNothing(reply.body);
            QVERIFY(!reply.body.contains("own bytes"));
            // This is the content of the file behind m_revokedShare, which is still on the drive.
            QVERIFY(!reply.body.contains("unshared"));
        }
        QVERIFY(!m_client->envelope(m_client->sharedFile(token)).status());
    }

    void oversizedUpload() {
        // One byte more than --max-upload allows.
        const ReplyEnvelope over = m_client->envelope(
            m_client->upload(m_token, QString(), u"big.bin"_s, QByteArray(4097, 'x')));
        verifyRefused(over);
        QVERIFY(!QFile::exists(alice(u"big.bin"_s)));
        // A refused upload must not leave partial data behind here either.
        QVERIFY(QDir(m_server.statePath() + u"/incoming"_s).isEmpty());
        // Exactly 4096 bytes must pass, which fixes the limit as inclusive.
        QVERIFY(m_client
                    ->envelope(
                        m_client->upload(m_token, QString(), u"limit.bin"_s, QByteArray(4096, 'x')))
                    .status());
        QCOMPARE(QFileInfo(alice(u"limit.bin"_s)).size(), 4096);
        // Removes the accepted file again; otherwise the later comparisons with m_everythingBefore
        // would fail.
        QVERIFY(m_client
                    ->call(u"delete.php"_s, {{u"token"_s, m_token},
                                             {u"dir"_s, QString()},
                                             {u"filename"_s, u"limit.bin"_s}})
                    .status());
    }

    // The two form rows hold no working token, yet 413 is expected, so the size has to decide the
    // answer. The upload row has a valid token and a well-formed body, which leaves size as the
    // only ground for refusal.
    void oversizedBodies_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        const QByteArray form = "application/x-www-form-urlencoded";
        QTest::addRow("form beyond the form limit")
            << u"viewAll.php"_s << "token=x&dir=" + QByteArray(20000, 'a') << form;
        QTest::addRow("body beyond the payload limit")
            << u"viewAll.php"_s << "dir=" + QByteArray(2 * 1024 * 1024, 'a') << form;
        QTest::addRow("upload beyond the payload limit")
            << u"upload.php"_s
            << DriveClient::multipartBody("B0", m_token, QString(), u"huge.bin"_s,
                                          QByteArray(2 * 1024 * 1024, 'h'))
            << QByteArray("multipart/form-data; boundary=B0");
    }
    void oversizedBodies() {
        QFETCH(QString, endpoint);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        const HttpReply reply = m_client->post(endpoint, body, contentType);
        QCOMPARE(reply.status, 413);
        verifyRefused(m_client->envelope(reply));
        QCOMPARE(everything(), m_everythingBefore);
        // The same session must still be able to list after the large body was turned away.
        QVERIFY(m_client->call(u"viewAll.php"_s, {{u"token"_s, m_token}, {u"dir"_s, QString()}})
                    .status());
    }

    // Each part ends with its own line break, so parts can be joined in any order and closed with
    // "--XB--". The rows start from this valid upload and spoil it in one way each, with a good
    // token wherever the body gets that far.
    void malformedMultipart_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        const QByteArray type = "multipart/form-data; boundary=XB";
        const QByteArray token = m_token.toUtf8();
        const QByteArray tokenPart =
            "--XB\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\n" + token + "\r\n";
        const QByteArray dirPart =
            "--XB\r\nContent-Disposition: form-data; name=\"dir\"\r\n\r\n\r\n";
        const QByteArray filePart =
            "--XB\r\nContent-Disposition: form-data; name=\"file\"; "
            "filename=\"m.txt\"\r\nContent-Type: text/plain\r\n\r\nMALFORMED\r\n";
        QTest::addRow("no boundary")
            << QByteArray("multipart/form-data") << tokenPart + dirPart + filePart + "--XB--\r\n";
        // The header announces ZZ while the body is divided by XB, so no delimiter is ever found.
        QTest::addRow("other boundary") << QByteArray("multipart/form-data; boundary=ZZ")
                                        << tokenPart + dirPart + filePart + "--XB--\r\n";
        // The whole file content is there, but without the closing delimiter the service cannot
        // know that nothing was cut off.
        QTest::addRow("no closing boundary") << type << tokenPart + dirPart + filePart;
        QTest::addRow("cut inside a header")
            << type << tokenPart + dirPart + "--XB\r\nContent-Disposition: form-da";
        QTest::addRow("part without disposition")
            << type
            << tokenPart + "--XB\r\nContent-Type: text/plain\r\n\r\nMALFORMED\r\n--XB--\r\n";
        // Without a filename parameter the part is an ordinary field that happens to be called
        // "file".
        QTest::addRow("file without a name")
            << type
            << tokenPart + dirPart +
                   "--XB\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nMALFORMED\r\n"
                   "--XB--\r\n";
        QTest::addRow("two files")
            << type << tokenPart + dirPart + filePart + filePart + "--XB--\r\n";
        // Both copies of the token are valid and equal; the repetition alone must be enough to
        // refuse.
        QTest::addRow("repeated field")
            << type << tokenPart + tokenPart + dirPart + filePart + "--XB--\r\n";
        QTest::addRow("unknown field")
            << type
            << tokenPart + dirPart +
                   "--XB\r\nContent-Disposition: form-data; name=\"owner\"\r\n\r\nbob\r\n" +
                   filePart + "--XB--\r\n";
        // Token, dir, twelve more dir parts and the file make 15 parts.
        QByteArray many = tokenPart + dirPart;
        for (int i = 0; i < 12; ++i)
            many += "--XB\r\nContent-Disposition: form-data; name=\"dir\"\r\n\r\n\r\n";
        QTest::addRow("too many parts") << type << many + filePart + "--XB--\r\n";
        QTest::addRow("field too long")
            << type
            << tokenPart + "--XB\r\nContent-Disposition: form-data; name=\"dir\"\r\n\r\n" +
                   QByteArray(9000, 'd') + "\r\n" + filePart + "--XB--\r\n";
        QTest::addRow("form-encoded body") << QByteArray("application/x-www-form-urlencoded")
                                           << "token=" + token + "&dir=&file=MALFORMED";
        // The length is given because the data begins with a zero byte, at which a conversion from
        // a C string would stop and yield an empty body. The 24 bytes are the 23 written ones and
        // the terminating zero.
        QTest::addRow("garbage") << type << QByteArray("\x00\x01garbage MALFORMED\r\n\r\n", 24);
    }
    void malformedMultipart() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        const HttpReply reply = m_client->post(u"upload.php"_s, body, contentType);
        QVERIFY(reply.finished);
        verifyRefused(m_client->envelope(reply));
        QCOMPARE(everything(), m_everythingBefore);
        QVERIFY(QDir(m_server.statePath() + u"/incoming"_s).isEmpty());
        // The service is still there and the connection state is sane.
        QVERIFY(m_client->call(u"viewAll.php"_s, {{u"token"_s, m_token}, {u"dir"_s, QString()}})
                    .status());
    }

    // Each row gives a valid token and a request with two possible readings or too many fields. An
    // empty dir means the top folder while ".." points above it, so choosing the first or the last
    // value silently would change the meaning; the service has to refuse instead.
    void ambiguousForms_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QByteArray>("body");
        const QByteArray token = "token=" + m_token.toUtf8();
        QTest::addRow("dir given twice") << u"viewAll.php"_s << token + "&dir=&dir=..";
        QTest::addRow("second token") << u"viewAll.php"_s << token + "&token=forged&dir=";
        QTest::addRow("dir in the query too") << u"viewAll.php?dir=.."_s << token + "&dir=";
        // Token, dir and f0 to f9 make twelve fields.
        QByteArray many = token + "&dir=";
        for (int i = 0; i < 10; ++i)
            many += "&f" + QByteArray::number(i) + "=x";
        QTest::addRow("too many fields") << u"viewAll.php"_s << many;
        // Taking the first name would delete own.txt, which the comparison in ambiguousForms would
        // reveal.
        QTest::addRow("delete name given twice")
            << u"delete.php"_s << token + "&dir=&filename=own.txt&filename=..";
    }
    void ambiguousForms() {
        QFETCH(QString, endpoint);
        QFETCH(QByteArray, body);
        const HttpReply reply = m_client->post(endpoint, body, "application/x-www-form-urlencoded");
        verifyRefused(m_client->envelope(reply));
        QCOMPARE(everything(), m_everythingBefore);
    }

    // Three wrong guesses use up --login-limit, so the fourth attempt is refused although its
    // password is right.
    void loginAttemptsAreLimited() {
        for (int i = 0; i < 3; ++i)
            QVERIFY(m_client->login(u"carol"_s, u"guess %1"_s.arg(i)).isEmpty());
        // Calls the endpoint directly, as login() returns just the token and the whole envelope is
        // needed here. The values therefore have to be base64-encoded by hand.
        const ReplyEnvelope limited = m_client->call(
            u"checkValid.php"_s,
            {{u"username"_s, QString::fromLatin1(QByteArray("carol").toBase64())},
             {u"password"_s, QString::fromLatin1(QByteArray("carol's password").toBase64())}});
        verifyRefused(limited);
        QVERIFY(limited.token().isEmpty());
        // Other names are not locked out by carol's attacker.
        QVERIFY(!m_client->login(u"bob"_s, u"bob's password"_s).isEmpty());
    }

    void cleanupTestCase() { tearDown(); }
};

// Runs the tests without a GUI, so no display is needed. The moc output is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(DevServerAbuseTest)
#include "tst_devserver_abuse.moc"

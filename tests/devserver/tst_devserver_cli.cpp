// SPDX-License-Identifier: Apache-2.0
// The binary's command line: adding users, refusing unsafe start-ups, plain HTTP on request, the
// scrambling offset, the generated certificate, prompt stops, and the demo data.
#include "DevServer.h"
#include "DriveClient.h"

#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QSslCertificate>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// An unreadable or missing file gives an empty array, the same as an empty file. A startsWith()
// check on the result therefore fails for a missing file, while a "does not contain" check passes.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden is needed so that dot files are counted too. The iterator promises no order, so callers
// compare counts or collect sets and never rely on positions.
QStringList filesBelow(const QString &dir) {
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

// Qt Test runs each private slot as a test and feeds a slot from the slot of the same name ending
// in _data, once per row. Each test makes its own DevServer, so users, state and drives are not
// shared between tests. Tests of refused start-ups use the static run() and look at the exit code
// and the two output streams; the others call start() and talk to the server through a
// DriveClient, whose login() gives an empty string when it is refused and a token otherwise.
class DevServerCliTest : public QObject {
    Q_OBJECT

private slots:
    // Both users get the same password on purpose: if the stored hashes differ, the salt must be
    // the reason. The file is checked first as text, then through real logins once the server
    // runs.
    void adduserStoresSaltedArgon2idHashes() {
        DevServer server;
        QVERIFY(server.addUser(u"alice"_s, u"shared secret"_s));
        QVERIFY(server.addUser(u"bob"_s, u"shared secret"_s));
        const QByteArray users = readAll(server.usersFile());
        // Without trimmed() the final newline would produce an empty last element, and two users
        // would count as three lines.
        const QList<QByteArray> lines = users.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith("alice\t$argon2id$"));
        QVERIFY(lines[1].startsWith("bob\t$argon2id$"));
        // Field 1, after the tab, is the hash. The names in field 0 differ anyway, so comparing
        // whole lines would prove nothing.
        QVERIFY(lines[0].split('\t')[1] != lines[1].split('\t')[1]);
        QVERIFY(!users.contains("shared secret"));
        // In QFileDevice's flags 0x0070 covers the group and 0x0007 everyone else, so this demands
        // that nobody but the owner has a right on the file.
        QCOMPARE(QFile::permissions(server.usersFile()) & 0x0077, QFileDevice::Permissions());

        // A second adduser for a name replaces its password instead of adding a line.
        QVERIFY(server.addUser(u"alice"_s, u"new secret"_s));
        QCOMPARE(readAll(server.usersFile()).trimmed().split('\n').size(), 2);
        QVERIFY(server.start());
        DriveClient client(server.apiRoot(), server.certificatePath());
        // The old password is tried first and must fail, which shows that the replaced hash is
        // gone and not merely joined by a second one.
        QVERIFY(client.login(u"alice"_s, u"shared secret"_s).isEmpty());
        QVERIFY(!client.login(u"alice"_s, u"new secret"_s).isEmpty());
    }

    // The first five rows break a rule on names and carry a good password; the last two use a good
    // name and break the password. Each row thus has a single reason to be refused.
    void adduserRefuses_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("input");
        QTest::addRow("path in name") << u"../evil"_s << QByteArray("pw\n");
        QTest::addRow("slash") << u"a/b"_s << QByteArray("pw\n");
        QTest::addRow("leading dot") << u".hidden"_s << QByteArray("pw\n");
        QTest::addRow("space") << u"a b"_s << QByteArray("pw\n");
        // The letters themselves are acceptable, so only the length of 65 can cause the refusal.
        QTest::addRow("too long") << QString(65, u'a') << QByteArray("pw\n");
        // A lone newline is an empty first line, while the next row ends the input without any
        // line. Both have to be treated as a missing password.
        QTest::addRow("empty password") << u"carol"_s << QByteArray("\n");
        QTest::addRow("no password") << u"carol"_s << QByteArray();
    }
    void adduserRefuses() {
        QFETCH(QString, name);
        QFETCH(QByteArray, input);
        DevServer server;
        // The DevServer only supplies the path of the users file here; it is never started. The
        // password travels on standard input, and the name comes last as the positional argument.
        const auto run = DevServer::run({u"adduser"_s, u"--users"_s, server.usersFile(),
                                         u"--password-stdin"_s, u"--fast-hash"_s, name},
                                        input);
        QVERIFY(run.exitCode != 0);
        QVERIFY(!run.err.isEmpty());
        // The tab ties the match to the name field as it is stored. If the command never created
        // the file, readAll() gives nothing and the check holds as well.
        QVERIFY(!readAll(server.usersFile()).contains(name.toUtf8() + '\t'));
    }

    // Each row is added to a command line that is otherwise complete, so the extra arguments are
    // what the server must object to. Plain HTTP has its own row because asking for it must not
    // loosen the rule on addresses.
    void refusedStartups_data() {
        QTest::addColumn<QStringList>("extra");
        QTest::addRow("any address") << QStringList{u"--host"_s, u"0.0.0.0"_s};
        QTest::addRow("LAN address") << QStringList{u"--host"_s, u"10.1.2.3"_s};
        QTest::addRow("plain HTTP on any address")
            << QStringList{u"--plain-http"_s, u"--host"_s, u"0.0.0.0"_s};
        QTest::addRow("unreadable certificate")
            << QStringList{u"--cert"_s, u"/nonexistent.pem"_s, u"--key"_s, u"/nonexistent.key"_s};
    }
    void refusedStartups() {
        QFETCH(QStringList, extra);
        DevServer server;
        // Port 0 lets the system pick a free port, so a port already in use cannot be mistaken for
        // the refusal under test.
        const auto run = DevServer::run(QStringList{u"--root"_s, server.rootPath(), u"--state"_s,
                                                    server.statePath(), u"--port"_s, u"0"_s} +
                                        extra);
        // The exact code 2 is part of the contract here, unlike adduser, where any non-zero code
        // will do. Standard output has to stay empty, and the reason goes to standard error.
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
        QVERIFY(!run.err.isEmpty());
    }

    // The root holds the users' drives, such as root/demo in the demo test, so a state folder
    // below it would put the server's own files among them. The server has to refuse before it
    // prints anything to standard output.
    void stateInsideRootIsRefused() {
        DevServer server;
        const auto run = DevServer::run({u"--root"_s, server.rootPath(), u"--state"_s,
                                         server.rootPath() + u"/state"_s, u"--port"_s, u"0"_s});
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
    }

    // Scheme and host are read from the address the running server is reached at, so this also
    // fixes that plain HTTP stays on 127.0.0.1.
    void plainHttpOnlyWhenAsked() {
        DevServer server;
        QVERIFY(server.addUser(u"alice"_s, u"pw"_s));
        QVERIFY(server.start({u"--plain-http"_s}));
        QCOMPARE(server.apiRoot().scheme(), u"http"_s);
        QCOMPARE(server.apiRoot().host(), u"127.0.0.1"_s);
        DriveClient client(server.apiRoot(), server.certificatePath());
        QVERIFY(!client.login(u"alice"_s, u"pw"_s).isEmpty());
        // Without TLS no certificate may be generated. The client above was given this path
        // although there is no file behind it.
        QVERIFY(!QFile::exists(server.certificatePath()));
    }

    // The rows cover no shift at all, the default, another small shift, and one of 1000 that moves
    // every ASCII character out of the ASCII range.
    void scramblingOffset_data() {
        QTest::addColumn<int>("offset");
        QTest::addRow("zero") << 0;
        QTest::addRow("default") << 3;
        QTest::addRow("seven") << 7;
        QTest::addRow("beyond ASCII") << 1000;
    }
    void scramblingOffset() {
        QFETCH(int, offset);
        DevServer server;
        QVERIFY(server.addUser(u"alice"_s, u"pw"_s));
        QStringList extra;
        // The default row passes no option, so it also proves that the server's built-in offset is
        // 3. Passing 3 explicitly would hide a changed default.
        if (offset != 3)
            extra << u"--offset"_s << QString::number(offset);
        QVERIFY(server.start(extra));
        DriveClient client(server.apiRoot(), server.certificatePath(), offset);
        const QString token = client.login(u"alice"_s, u"pw"_s);
        QVERIFY(!token.isEmpty());
        // postForm() gives the body as it came over the wire, so the test can decode it twice,
        // with the right offset and with a wrong one. The empty dir names the root of the drive.
        const HttpReply raw =
            client.postForm(u"viewAll.php"_s, {{u"token"_s, token}, {u"dir"_s, QString()}});
        QVERIFY(DriveClient::decode(raw.body, offset).status());
        // The wrong offset has to differ from the real one: 3 is tried against 4, while 7 and 1000
        // are tried against 3. Offset 0 is left out of this check.
        if (offset != 0)
            QVERIFY(!DriveClient::decode(raw.body, offset == 3 ? 4 : 3).readable);
    }

    // Covers the life of the generated certificate: the names it carries, how long it is valid,
    // who can read its key, and that a restart reuses it.
    void certificateNamesLoopbackAndIsKept() {
        DevServer server;
        QVERIFY(server.addUser(u"alice"_s, u"pw"_s));
        QVERIFY(server.start());
        const QList<QSslCertificate> certificates =
            QSslCertificate::fromPath(server.certificatePath());
        // The later first() needs a non-empty list, so the size check must come before it.
        QCOMPARE(certificates.size(), 1);
        const QSslCertificate certificate = certificates.first();
        QCOMPARE(certificate.subjectInfo(QSslCertificate::CommonName), QStringList{u"127.0.0.1"_s});
        const auto names = certificate.subjectAlternativeNames();
        QVERIFY(names.values(QSsl::IpAddressEntry).contains(u"127.0.0.1"_s));
        QVERIFY(names.values(QSsl::DnsEntry).contains(u"localhost"_s));
        QVERIFY(certificate.expiryDate() > QDateTime::currentDateTime().addDays(300));
        QCOMPARE(QFile::permissions(server.statePath() + u"/tls/key.pem"_s) & 0x0077,
                 QFileDevice::Permissions());

        // Reached by name as well as by address, trusting only this certificate.
        QUrl byName = server.apiRoot();
        // Only the host changes; scheme and port stay those of the running server.
        byName.setHost(u"localhost"_s);
        DriveClient client(byName, server.certificatePath());
        QVERIFY(!client.login(u"alice"_s, u"pw"_s).isEmpty());

        server.stop();
        QVERIFY(server.start());
        // The whole certificate is compared, not just its names. A new one at each start would
        // break clients that were told to trust the old file.
        QCOMPARE(QSslCertificate::fromPath(server.certificatePath()).first(), certificate);
    }

    // The first server runs only to produce a certificate and key, and is stopped before the
    // second one borrows them.
    void givenCertificateIsUsed() {
        DevServer first;
        QVERIFY(first.start());
        first.stop();
        DevServer second;
        QVERIFY(second.addUser(u"alice"_s, u"pw"_s));
        QVERIFY(second.start({u"--cert"_s, first.certificatePath(), u"--key"_s,
                              first.statePath() + u"/tls/key.pem"_s}));
        // With a pair given on the command line the second server must not generate its own.
        QVERIFY(!QFile::exists(second.certificatePath()));
        // This client trusts the first server's certificate only, so a successful login proves
        // that the second server really presents it.
        DriveClient client(second.apiRoot(), first.certificatePath());
        QVERIFY(!client.login(u"alice"_s, u"pw"_s).isEmpty());
    }

    // A client that keeps a connection open must not hold up a stop.
    void stopsPromptlyWithIdleConnections() {
        DevServer server;
        QVERIFY(server.addUser(u"alice"_s, u"pw"_s));
        QVERIFY(server.start());
        DriveClient client(server.apiRoot(), server.certificatePath());
        QVERIFY(!client.login(u"alice"_s, u"pw"_s).isEmpty());
        QElapsedTimer timer;
        // The clock starts after the login, so start-up and password hashing do not count. The
        // client is still in scope during stop(), so a connection it keeps open is open at that
        // moment.
        timer.start();
        server.stop();
        QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
    }

    // Fills a drive once and then checks it from three sides: the files on disk, the folder tree
    // and downloads over the wire, and the effect of a second start with the same options.
    void demoDriveIsFilledOnce() {
        DevServer server;
        QVERIFY(server.start({u"--seed-demo"_s, u"--demo-password"_s, u"demo pw"_s}));
        DriveClient client(server.apiRoot(), server.certificatePath());
        const QString token = client.login(u"demo"_s, u"demo pw"_s);
        QVERIFY(!token.isEmpty());

        const QString drive = server.rootPath() + u"/demo"_s;
        const QStringList files = filesBelow(drive);
        QVERIFY2(files.size() >= 200, qPrintable(QString::number(files.size())));
        QSet<QString> kinds;
        // The starting values are the opposite extremes, so the first file replaces both and no
        // special case is needed.
        qint64 smallest = std::numeric_limits<qint64>::max(), largest = 0;
        for (const QString &file : files) {
            kinds.insert(QFileInfo(file).suffix().toLower());
            smallest = qMin(smallest, QFileInfo(file).size());
            largest = qMax(largest, QFileInfo(file).size());
        }
        for (const char *kind :
             {"txt", "md", "csv", "pdf", "zip", "bin", "log", "jpg", "png", "gif", "webp", "cpp"})
            QVERIFY2(kinds.contains(QString::fromLatin1(kind)), kind);
        // The two size checks keep the demo data varied: at least one file under 1000 bytes and
        // one over 1000000.
        QVERIFY(smallest < 1000);
        QVERIFY(largest > 1000000);

        const ReplyEnvelope tree = client.call(u"dirList.php"_s, {{u"token"_s, token}});
        QVERIFY(tree.status());
        bool nested = false;
        // Looks for a third level: a folder in the root, a child of it, and a child that has
        // subfolders of its own. Docs/2024/Q1 would be enough, Docs/2024 would not.
        for (const QJsonValue &top : tree.data()[u"structure"_s][u"subdirs"_s].toArray()) {
            for (const QJsonValue &child : top[u"subdirs"_s].toArray())
                nested = nested || !child[u"subdirs"_s].toArray().isEmpty();
        }
        QVERIFY(nested);

        // The pictures arrive through the wire as real images of their kind.
        for (const auto &[dir, format] :
             QList<QPair<QString, QByteArray>>{{u"Pictures/Holidays"_s, "jpeg"},
                                               {u"Pictures/Wallpapers"_s, "png"},
                                               {u"Pictures/Animations"_s, "gif"},
                                               {u"Pictures/Web"_s, "webp"}}) {
            // The picture names are not fixed, so the first entry is taken. firstKey() needs a
            // non-empty list, so each of these folders must hold a file.
            const QString name = client.list(token, dir).firstKey();
            QByteArray bytes =
                client
                    .postForm(u"download.php"_s,
                              {{u"token"_s, token}, {u"dir"_s, dir}, {u"filename"_s, name}})
                    .body;
            QBuffer buffer(&bytes);
            // No format is passed, so the reader works it out from the content. A file that merely
            // has the right suffix would fail the next check.
            QImageReader reader(&buffer);
            QCOMPARE(reader.format(), format);
            QCOMPARE(reader.read().size(), QSize(800, 600));
        }
        QVERIFY(readAll(drive + u"/Documents/Reports/2023/Quarterly report Q2 2023.pdf"_s)
                    .startsWith("%PDF-"));
        // These four bytes open a local file header, which is how a ZIP file with at least one
        // entry begins.
        QVERIFY(readAll(drive + u"/Archives/bundle-01.zip"_s).startsWith("PK\x03\x04"));

        const QJsonObject welcome = client.list(token, QString()).value(u"Welcome.md"_s);
        QCOMPARE(welcome[u"shared"_s], QJsonValue(true));
        // The share link is opened with the token from the listing entry, not with the login
        // token.
        QVERIFY(client.shareLink(welcome[u"token"_s].toString()).body.startsWith("# Welcome"));

        // A second start leaves the drive and the password alone.
        QVERIFY(QFile::remove(drive + u"/Welcome.md"_s));
        server.stop();
        QVERIFY(server.start({u"--seed-demo"_s, u"--demo-password"_s, u"demo pw"_s}));
        QCOMPARE(filesBelow(drive).size(), files.size() - 1);
        DriveClient again(server.apiRoot(), server.certificatePath());
        QVERIFY(!again.login(u"demo"_s, u"demo pw"_s).isEmpty());
    }

    // Without --demo-password the server makes up a password, and the log is the only place this
    // test can learn it from.
    void demoPasswordIsGeneratedAndShownOnce() {
        DevServer server;
        QVERIFY(server.start({u"--seed-demo"_s, u"--demo-user"_s, u"guest"_s}));
        // Log output can arrive a little after start() returns, so the check is repeated until the
        // text appears or the time runs out.
        QTRY_VERIFY(server.log().contains("password: "));
        // The capture stops at the first white space, so it relies on the generated password
        // containing none.
        const auto match = QRegularExpression(u"\"guest\" created with password: (\\S+)"_s)
                               .match(QString::fromUtf8(server.log()));
        QVERIFY(match.hasMatch());
        const QString password = match.captured(1);
        QVERIFY(password.size() >= 16);
        DriveClient client(server.apiRoot(), server.certificatePath());
        QVERIFY(!client.login(u"guest"_s, password).isEmpty());
        QVERIFY(!readAll(server.usersFile()).contains(password.toUtf8()));

        server.stop();
        const qsizetype before = server.log().count("password: ");
        QVERIFY(server.start({u"--seed-demo"_s, u"--demo-user"_s, u"guest"_s}));
        DriveClient again(server.apiRoot(), server.certificatePath());
        QVERIFY(!again.login(u"guest"_s, password).isEmpty());
        // The count is compared with the one taken before the restart, so the test relies on log()
        // keeping the earlier output. One line before must still be one line after.
        QCOMPARE(server.log().count("password: "), before);
    }
};

// Creates a QCoreApplication without a GUI, so the tests need no display. The include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(DevServerCliTest)
#include "tst_devserver_cli.moc"

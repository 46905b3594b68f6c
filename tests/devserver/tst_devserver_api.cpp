// SPDX-License-Identifier: Apache-2.0
// The service end to end, as the application uses it: login, the reply encoding, listing, the
// folder tree and folder changes, and names that must travel unchanged, through the real binary
// over HTTPS.
#include "DriveFixture.h"

#include "service/Scrambling.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Holds characters outside Latin-1, so a password converted to anything narrower than UTF-8 on its
// way would no longer match.
const QString utf8Password = u"pässwörd ✓ ключ"_s;

// What the application does with the header: the text after the first "filename=", without
// double quotes, trimmed.
QString clientFileName(const QByteArray &disposition) {
    // For example, attachment; filename="a b.txt" gives a b.txt. Everything after the first match
    // is kept, so a further parameter behind the name would end up in the result and fail the
    // comparison in namesTravelUnchanged.
    const qsizetype at = disposition.indexOf("filename=");
    if (at < 0)
        return {};
    return QString::fromUtf8(disposition.mid(at + 9)).remove(u'"').trimmed();
}

// Adds up file sizes straight from the disk, as a figure independent of the service's own count.
// Hidden files are included, symbolic links are left out, and folders themselves add nothing.
qint64 bytesOnDisk(const QString &dir) {
    qint64 total = 0;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

} // namespace

// The tests share one server, one session and one drive. Each test that writes works in a
// top-level folder of its own, such as Listing or Moves, so what one leaves behind does not upset
// the next; checks on the whole drive have to allow for such leftovers.
class DevServerApiTest : public DriveFixture {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The extra account is created before setUp is called, for the UTF-8 row of the login
        // test.
        QVERIFY(m_server.addUser(u"ulla"_s, utf8Password));
        // The same quota figure is used again in listingDescribesEntriesAndStorage to work out the
        // remaining space.
        QVERIFY2(setUp({u"--quota"_s, u"50000000"_s}), qPrintable(m_server.lastError()));
    }

    void startsWithOneListeningLine() {
        // The comparison stops before the port number, which is not fixed.
        QVERIFY(m_server.apiRoot().toString().startsWith(u"https://127.0.0.1:"_s));
        QCOMPARE(m_server.apiRoot().path(), u"/api/"_s);
        // Just one line may have been printed by now; any further message from the service would
        // break this.
        QCOMPARE(m_server.output().count('\n'), 1);
    }

    void login_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        // Encodes the UTF-8 bytes as checkValid.php expects them. The "values not base64" row
        // skips it on purpose and sends the right name and password as plain text, which must
        // fail.
        const auto b64 = [](const QString &text) {
            return QString::fromLatin1(text.toUtf8().toBase64());
        };
        QTest::addRow("right password") << b64(u"alice"_s) << b64(alicePassword) << true;
        QTest::addRow("UTF-8 password") << b64(u"ulla"_s) << b64(utf8Password) << true;
        QTest::addRow("wrong password") << b64(u"alice"_s) << b64(u"correct horse"_s) << false;
        QTest::addRow("other user's password") << b64(u"ulla"_s) << b64(alicePassword) << false;
        QTest::addRow("unknown user") << b64(u"mallory"_s) << b64(alicePassword) << false;
        QTest::addRow("values not base64") << u"alice"_s << alicePassword << false;
        QTest::addRow("empty values") << QString() << QString() << false;
        // Read as a path, this name could lead back to alice, whose password is given; it has to
        // be refused as a name.
        QTest::addRow("user name with a path") << b64(u"../alice"_s) << b64(alicePassword) << false;
    }
    void login() {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        const ReplyEnvelope reply = m_client->call(
            u"checkValid.php"_s, {{u"username"_s, username}, {u"password"_s, password}});
        QVERIFY(reply.readable);
        QCOMPARE(reply.status(), accepted);
        // A failed login still has to be a readable envelope with a message and a null token, so
        // the application has something to show.
        if (!accepted) {
            QVERIFY(!reply.errMsg().isEmpty());
            QVERIFY(reply.json[u"token"_s].isNull());
            return;
        }
        // The token is delivered in two places and both must agree. Its length follows from the
        // encoding: 32 bytes are 256 bits, and at 6 bits per character that takes 43 characters.
        QCOMPARE(reply.data()[u"token"_s].toString(), reply.token());
        // 32 random bytes in base64url: no padding, nothing that needs escaping in a form.
        QVERIFY(QRegularExpression(u"^[A-Za-z0-9_-]{43}$"_s).match(reply.token()).hasMatch());
        // A second login as alice must open a new session instead of returning the token the
        // fixture already holds.
        QVERIFY(reply.token() != m_token);
    }

    void repliesAreScrambledBase64Lines() {
        const HttpReply raw =
            m_client->postForm(u"viewAll.php"_s, {{u"token"_s, m_token}, {u"dir"_s, QString()}});
        QCOMPARE(raw.status, 200);
        // The shift of 3 must give a readable reply and a shift of 0 must not, which shows that
        // the body really is scrambled.
        QVERIFY(DriveClient::decode(raw.body, 3).status());
        QVERIFY(!DriveClient::decode(raw.body, 0).readable);
        // Undoes only the scrambling, leaving the base64 text with its line breaks to be
        // inspected.
        const QString plain = quorvel::plusDecode(QString::fromUtf8(raw.body), 3);
        const QStringList lines = plain.split(u'\n', Qt::SkipEmptyParts);
        // With a single line the loop below would check nothing.
        QVERIFY(lines.size() > 1);
        // Every line but the last must be full. As the text is split at the line feed alone, a
        // carriage return would stay on the line and make it 77 characters long.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            QCOMPARE(lines[i].size(), 76);
        QVERIFY(lines.last().size() <= 76);
    }

    void listingDescribesEntriesAndStorage() {
        makeFolder(u"Listing"_s);
        makeFolder(u"Listing/Sub"_s);
        uploadFile(u"Listing"_s, u"b.txt"_s, QByteArray(1234, 'b'));
        uploadFile(u"Listing"_s, u"A.md"_s, "# A\n");
        // Taken after the uploads, so the files may be slightly older than this; the check below
        // allows two minutes either way.
        const qint64 before = QDateTime::currentSecsSinceEpoch();

        const ReplyEnvelope reply = call(u"viewAll.php"_s, {{u"dir"_s, u"Listing"_s}});
        QVERIFY(reply.status());
        const QJsonArray files = reply.data()[u"files"_s].toArray();
        QStringList names;
        for (const QJsonValue &file : files)
            names << file[u"filename"_s].toString();
        // The folder comes first, then the files by name. b.txt was uploaded before A.md, so the
        // order of upload would not pass. The lookups by index below depend on this order.
        QCOMPARE(names, (QStringList{u"Sub"_s, u"A.md"_s, u"b.txt"_s}));

        const QJsonObject text = files[2].toObject();
        QCOMPARE(text[u"filesize"_s].toInteger(), 1234);
        // The time has to be a JSON number, in seconds since the epoch, and not a string.
        QVERIFY(text[u"modified"_s].isDouble());
        QVERIFY(qAbs(text[u"modified"_s].toInteger() - before) < 120);
        // Comparing with QJsonValue(false) also demands that the key exists; toBool() would give
        // false for a missing one.
        QCOMPARE(text[u"shared"_s], QJsonValue(false));
        QCOMPARE(text[u"isfolder"_s], QJsonValue(false));
        QCOMPARE(text[u"folder_shared"_s], QJsonValue(false));
        // An unshared file must have no token key at all, not merely an empty one.
        QVERIFY(!text.contains(u"token"_s));
        QCOMPARE(files[0][u"isfolder"_s], QJsonValue(true));
        QCOMPARE(reply.data()[u"isempty"_s], QJsonValue(false));

        const QJsonValue storage = reply.data()[u"storage"_s];
        // Measured instead of written as a constant, because the drive can hold more than the 1234
        // and 4 bytes uploaded here.
        const qint64 used = bytesOnDisk(aliceDrive());
        QCOMPARE(storage[u"used"_s].toInteger(), used);
        QCOMPARE(storage[u"remaining"_s].toInteger(), 50000000 - used);

        // An empty folder is a success with an empty list, not an error.
        const ReplyEnvelope empty = call(u"viewAll.php"_s, {{u"dir"_s, u"Listing/Sub"_s}});
        QVERIFY(empty.status());
        QVERIFY(empty.data()[u"files"_s].toArray().isEmpty());
        QCOMPARE(empty.data()[u"isempty"_s], QJsonValue(true));
    }

    void treeHoldsFoldersOnly() {
        makeFolder(u"Tree"_s);
        makeFolder(u"Tree/One"_s);
        makeFolder(u"Tree/One/Two"_s);
        uploadFile(u"Tree/One"_s, u"file.txt"_s, "x");
        const ReplyEnvelope reply = call(u"dirList.php"_s, {});
        QVERIFY(reply.status());
        const QJsonValue root = reply.data()[u"structure"_s];
        QCOMPARE(root[u"name"_s].toString(), u"rootDir"_s);
        // Other tests leave folders in the root, so Tree is searched by name. If it is missing,
        // the value stays null, its subdirs read as an empty array and the size check fails.
        QJsonValue tree;
        for (const QJsonValue &node : root[u"subdirs"_s].toArray()) {
            if (node[u"name"_s].toString() == u"Tree"_s)
                tree = node;
        }
        const QJsonArray one = tree[u"subdirs"_s].toArray();
        // One also contains file.txt, so a count of 1 shows that files are left out.
        QCOMPARE(one.size(), 1);
        QCOMPARE(one[0][u"name"_s].toString(), u"One"_s);
        const QJsonArray two = one[0][u"subdirs"_s].toArray();
        QCOMPARE(two.size(), 1);
        QCOMPARE(two[0][u"name"_s].toString(), u"Two"_s);
        QVERIFY(two[0][u"subdirs"_s].toArray().isEmpty());
    }

    void folderChangesKeepShareLinksRight() {
        makeFolder(u"Moves"_s);
        makeFolder(u"Moves/Inner"_s);
        uploadFile(u"Moves/Inner"_s, u"kept.txt"_s, "kept bytes");
        const QString link = shareToken(u"Moves/Inner"_s, u"kept.txt"_s);
        QVERIFY(!link.isEmpty());
        // The folder itself was never shared; the flag comes from the shared file inside it.
        QCOMPARE(m_client->list(m_token, u"Moves"_s).value(u"Inner"_s)[u"folder_shared"_s],
                 QJsonValue(true));

        // Both names are full paths from the top of the drive, so the same call can rename or
        // move.
        QVERIFY(call(u"rename.php"_s,
                     {{u"original"_s, u"Moves/Inner"_s}, {u"rename"_s, u"Moves/Renamed"_s}})
                    .status());
        QVERIFY(!QFileInfo::exists(aliceDrive(u"Moves/Inner"_s)));
        // The link was made under the old path and must follow the file to the new one.
        QCOMPARE(m_client->sharedFile(link).body, QByteArray("kept bytes"));

        QVERIFY(call(u"delete.php"_s, {{u"dir"_s, u"Moves"_s}, {u"filename"_s, u"Renamed"_s}})
                    .status());
        QVERIFY(!QFileInfo::exists(aliceDrive(u"Moves/Renamed"_s)));
        // Deleting the folder must also end the links of the files inside it.
        QCOMPARE(m_client->sharedFile(link).status, 404);
        QVERIFY(m_client->list(m_token, u"Moves"_s).isEmpty());
    }

    // Each row is a request with a valid session that cannot be carried out, and none may change
    // the Refusals folder.
    void folderChangeRefusals_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<Fields>("fields");
        QTest::addRow("new folder that exists")
            << u"newDir.php"_s << Fields{{u"dir"_s, u"Refusals"_s}};
        QTest::addRow("new folder in a missing folder")
            << u"newDir.php"_s << Fields{{u"dir"_s, u"Missing/New"_s}};
        QTest::addRow("rename onto an existing entry")
            << u"rename.php"_s
            << Fields{{u"original"_s, u"Refusals/a.txt"_s}, {u"rename"_s, u"Refusals/b.txt"_s}};
        QTest::addRow("rename a missing entry")
            << u"rename.php"_s
            << Fields{{u"original"_s, u"Refusals/none.txt"_s}, {u"rename"_s, u"Refusals/c.txt"_s}};
        // Would place the folder beneath itself.
        QTest::addRow("move a folder into itself")
            << u"rename.php"_s
            << Fields{{u"original"_s, u"Refusals"_s}, {u"rename"_s, u"Refusals/Deeper"_s}};
        QTest::addRow("delete a missing entry")
            << u"delete.php"_s << Fields{{u"dir"_s, u"Refusals"_s}, {u"filename"_s, u"none"_s}};
        QTest::addRow("share a folder")
            << u"chmod.php"_s
            << Fields{
                   {u"dir"_s, QString()}, {u"filename"_s, u"Refusals"_s}, {u"share"_s, u"true"_s}};
        // The flag is given as "true" or "false" elsewhere; any other word must be refused, not
        // taken as one of them.
        QTest::addRow("share with a bad flag")
            << u"chmod.php"_s
            << Fields{
                   {u"dir"_s, u"Refusals"_s}, {u"filename"_s, u"a.txt"_s}, {u"share"_s, u"yes"_s}};
        QTest::addRow("list a file") << u"viewAll.php"_s << Fields{{u"dir"_s, u"Refusals/a.txt"_s}};
    }
    void folderChangeRefusals() {
        QFETCH(QString, endpoint);
        QFETCH(Fields, fields);
        // The first row to run creates the folder and later rows reuse it. This works because a
        // refused change leaves it as it was, and it also lets a single row be run on its own.
        if (!QFileInfo::exists(aliceDrive() + u"/Refusals"_s)) {
            makeFolder(u"Refusals"_s);
            uploadFile(u"Refusals"_s, u"a.txt"_s, "a");
            uploadFile(u"Refusals"_s, u"b.txt"_s, "b");
        }
        const ReplyEnvelope reply = call(endpoint, fields);
        QVERIFY(reply.readable);
        QVERIFY(!reply.status());
        QVERIFY(!reply.errMsg().isEmpty());
        // Finding exactly these two names shows that nothing was lost, renamed or added.
        QCOMPARE(m_client->list(m_token, u"Refusals"_s).keys(),
                 (QStringList{u"a.txt"_s, u"b.txt"_s}));
    }

    void namesTravelUnchanged_data() {
        QTest::addColumn<QString>("name");
        // The names contain characters with a meaning in forms, URLs or headers, such as &, +, %,
        // # and ;. None has a double quote, since clientFileName strips those. The name goes
        // through "%s" so that the percent sign in "100% done.txt" is not read as a format.
        for (const QString &name :
             {u"a&b=c.txt"_s, u"1+1=2.txt"_s, u"100% done.txt"_s, u"with space.txt"_s,
              u"Café crème.txt"_s, u"日本語の名前.txt"_s, u"semi;colon:at@.txt"_s,
              u"quote'(paren)*!.txt"_s, u"hash#question?.txt"_s, u".hidden"_s})
            QTest::addRow("%s", qPrintable(name)) << name;
    }
    // Takes one name through upload, listing, download, rename, sharing and deletion.
    void namesTravelUnchanged() {
        QFETCH(QString, name);
        const QString dir = u"Names"_s;
        ensureFolder(u"Names"_s);
        const QByteArray content = "content of " + name.toUtf8();
        uploadFile(dir, name, content);
        // Looks at the disk as well as the listing: an encoding mistake made the same way in both
        // directions would cancel out in the listing.
        QVERIFY(QFile::exists(aliceDrive(u"Names/"_s + name)));
        QVERIFY(m_client->list(m_token, dir).contains(name));

        const HttpReply download = m_client->postForm(
            u"download.php"_s, {{u"token"_s, m_token}, {u"dir"_s, dir}, {u"filename"_s, name}});
        QCOMPARE(download.body, content);

        const QString renamed = u"renamed "_s + name;
        QVERIFY(call(u"rename.php"_s,
                     {{u"original"_s, dir + u'/' + name}, {u"rename"_s, dir + u'/' + renamed}})
                    .status());
        const QString link = shareToken(dir, renamed);
        const HttpReply shared = m_client->sharedFile(link);
        QCOMPARE(shared.body, content);
        // The name in the header is read the way the application reads it, so this shows what a
        // recipient of the link would get.
        QCOMPARE(clientFileName(shared.header("Content-Disposition")), renamed);
        QVERIFY(call(u"delete.php"_s, {{u"dir"_s, dir}, {u"filename"_s, renamed}}).status());
        QVERIFY(!m_client->list(m_token, dir).contains(renamed));
    }

    void cleanupTestCase() { tearDown(); }
};

// None of the tests needs a window, so the main function without a GUI is enough.
QTEST_GUILESS_MAIN(DevServerApiTest)
#include "tst_devserver_api.moc"

// SPDX-License-Identifier: Apache-2.0
// Path traversal in every parameter that names a place in the drive: plain "..", encoded once
// and twice, backslashes, absolute paths, control characters, and the links planted inside the
// drive. Each is refused with nothing outside alice's drive touched.
#include "AttackFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Sends one request per table row to a single running server, each with a path that is out of
// bounds or malformed, and checks the reply and then the file system. One table feeds raw form
// bodies to the endpoints, the other feeds folder and file names to the upload call. The rows
// share one drive and one baseline of what lies outside it, so a row must leave the drive as it
// found it. The single accepted row therefore deletes the folder it makes.
class DevServerTraversalTest : public AttackFixture {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(setUp({}), qPrintable(m_server.lastError()));
        // Has to follow setUp, which prepares the files, and precede the first request, because
        // later checks compare against this state.
        takeBaseline();
    }

    void pathTraversal_data() {
        QTest::addColumn<QString>("endpoint");
        // Bodies are stored already percent-encoded and sent as written, so a row controls the
        // exact bytes that the server decodes.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("refused");
        // Rows expect a refusal unless they say otherwise; only the double-encoded new folder
        // passes false.
        const auto row = [](const char *tag, const char *endpoint, const char *body,
                            bool refused = true) {
            QTest::newRow(tag) << QString::fromLatin1(endpoint) << QByteArray(body) << refused;
        };
        row("list ..", "viewAll.php", "dir=..");
        row("list ../bob", "viewAll.php", "dir=..%2Fbob");
        row("list percent-encoded ..", "viewAll.php", "dir=%2e%2e");
        // One decoding gives the literal name %2e%2e%2fbob; a second one would turn it into
        // ../bob.
        row("list double-encoded ../bob", "viewAll.php", "dir=%252e%252e%252fbob");
        row("list with backslashes", "viewAll.php", "dir=..%5Cbob");
        row("list absolute", "viewAll.php", "dir=%2Fetc");
        row("list absolute outside", "viewAll.php", "dir=/tmp");
        row("list through linked folder", "viewAll.php", "dir=escape");
        row("list through relative link", "viewAll.php", "dir=Inner%2Fup");
        row("list through link to other drive", "viewAll.php", "dir=bobs");
        // Code that treats the path as a C string would stop at the NUL and see just Inner.
        row("list with NUL", "viewAll.php", "dir=Inner%00..");
        // The first .. returns from Inner to the drive's root and the second one leaves it, so
        // checking only the start of the path is not enough.
        row("list climbing back", "viewAll.php", "dir=Inner%2F..%2F..");
        // Inner//.. would resolve to the drive itself. It is still refused, as is the trailing
        // slash below: the form of a path counts, not only where it ends up.
        row("list empty component", "viewAll.php", "dir=Inner%2F%2F..");
        row("list trailing slash", "viewAll.php", "dir=Inner%2F");

        row("download ../canary", "download.php", "dir=..&filename=canary.txt");
        // The folder is valid here and the name does the climbing, so dir and filename both need
        // checking.
        row("download name with ..", "download.php", "dir=&filename=..%2Fcanary.txt");
        row("download double-encoded", "download.php", "dir=%252e%252e&filename=canary.txt");
        row("download backslash dir", "download.php", "dir=..%5C&filename=canary.txt");
        row("download backslash name", "download.php", "dir=&filename=..%5Ccanary.txt");
        row("download absolute name", "download.php", "dir=&filename=%2Fetc%2Fpasswd");
        row("download other drive", "download.php", "dir=..&filename=bob%2Fsecret.txt");
        row("download through linked folder", "download.php", "dir=escape&filename=canary.txt");
        row("download linked file", "download.php", "dir=&filename=link.txt");
        row("download through relative link", "download.php", "dir=Inner%2Fup&filename=canary.txt");
        row("download via link to other drive", "download.php", "dir=bobs&filename=secret.txt");
        // The name is own.txt followed by a line feed; trimming it would serve own.txt instead of
        // refusing.
        row("download control character", "download.php", "dir=&filename=own.txt%0A");

        // Joined to the root, .. names the drive's parent, while . and the empty name below name
        // the drive itself. Accepting one of them could delete far more than a file.
        row("delete ..", "delete.php", "dir=&filename=..");
        row("delete .", "delete.php", "dir=&filename=.");
        row("delete empty name", "delete.php", "dir=&filename=");
        row("delete percent-encoded ..", "delete.php", "dir=&filename=%2e%2e");
        row("delete other drive", "delete.php", "dir=..&filename=bob");
        row("delete canary", "delete.php", "dir=..&filename=canary.txt");
        row("delete through linked folder", "delete.php", "dir=escape&filename=canary.txt");
        // The link itself is also off limits, not just what lies behind it.
        row("delete the folder link", "delete.php", "dir=&filename=escape");
        row("delete the file link", "delete.php", "dir=&filename=link.txt");
        row("delete backslashes", "delete.php", "dir=..%5C..&filename=canary.txt");
        row("delete absolute dir", "delete.php", "dir=%2Ftmp&filename=x");

        // Both parameters are paths relative to the drive's root, so the source and the target are
        // each tried with every kind of escape that could read from or write to the outside.
        row("rename from outside", "rename.php", "original=..%2Fcanary.txt&rename=stolen.txt");
        row("rename out of the drive", "rename.php", "original=own.txt&rename=..%2Fmoved.txt");
        row("rename into linked folder", "rename.php",
            "original=own.txt&rename=escape%2Fmoved.txt");
        row("rename from linked folder", "rename.php",
            "original=escape%2Fcanary.txt&rename=got.txt");
        row("rename the file link", "rename.php", "original=link.txt&rename=plain.txt");
        row("rename to empty", "rename.php", "original=own.txt&rename=");
        row("rename from empty", "rename.php", "original=&rename=root.txt");
        row("rename to ..", "rename.php", "original=own.txt&rename=..");
        row("rename to absolute", "rename.php", "original=own.txt&rename=%2Ftmp%2Fmoved.txt");
        row("rename to control character", "rename.php", "original=own.txt&rename=a%0Ab.txt");
        row("rename to backslashes", "rename.php", "original=own.txt&rename=..%5Cmoved.txt");
        row("rename into other drive", "rename.php", "original=own.txt&rename=bobs%2Fown.txt");

        // The dir parameter is the full path of the folder to be made, so its last component does
        // not exist yet and the check has to cover the parent as well.
        row("new folder ../made", "newDir.php", "dir=..%2Fmade");
        row("new folder in linked folder", "newDir.php", "dir=escape%2Fmade");
        row("new folder absolute", "newDir.php", "dir=%2Ftmp%2Fmade");
        row("new folder empty", "newDir.php", "dir=");
        row("new folder through relative link", "newDir.php", "dir=Inner%2Fup%2Fmade");
        row("new folder backslashes", "newDir.php", "dir=..%5Cmade");
        row("new folder control character", "newDir.php", "dir=a%01b");
        // Decoded once by the form layer, this is a literal (odd but harmless) name inside the
        // drive; it must not become a way out.
        row("new folder double-encoded", "newDir.php", "dir=%252e%252e%252fmade", false);

        // A share created here would expose a file by link without changing it, which is why the
        // test also compares the shares file.
        row("share outside file", "chmod.php", "dir=..&filename=canary.txt&share=true");
        row("share linked file", "chmod.php", "dir=&filename=link.txt&share=true");
        row("share through linked folder", "chmod.php",
            "dir=escape&filename=canary.txt&share=true");
        row("share ..", "chmod.php", "dir=&filename=..&share=true");
    }
    void pathTraversal() {
        QFETCH(QString, endpoint);
        QFETCH(QByteArray, body);
        QFETCH(bool, refused);
        // Read anew for each row, so a change is pinned on the request that caused it.
        const QByteArray shares = sharesFile();
        const HttpReply reply = m_client->post(endpoint, "token=" + m_token.toUtf8() + '&' + body,
                                               "application/x-www-form-urlencoded");
        QVERIFY(reply.finished);
        // Checked for the accepted row too, since a successful reply must not reveal outside
        // content either.
        verifyLeaksNothing(reply.body);
        if (refused)
            verifyRefused(m_client->envelope(reply));
        verifyNothingOutsideChanged();
        QCOMPARE(sharesFile(), shares);
        if (!refused) {
            // %252e%252e%252fmade decoded once. Finding a folder of exactly this name shows that
            // no second decoding took place.
            const QString literal = u"%2e%2e%2fmade"_s;
            QVERIFY(QFileInfo(alice(literal)).isDir());
            // Removes the folder so that later rows start from the same drive, and shows that such
            // a name can be addressed again.
            QVERIFY(
                m_client
                    ->call(u"delete.php"_s,
                           {{u"token"_s, m_token}, {u"dir"_s, QString()}, {u"filename"_s, literal}})
                    .status());
        }
    }

    // These are plain strings handed to the upload call, with no form encoding applied in the
    // table. All rows must be refused, so there is no column for the outcome.
    void uploadTraversal_data() {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("fileName");
        const auto row = [](const char *tag, const QString &dir, const QString &name) {
            QTest::newRow(tag) << dir << name;
        };
        row("dir ..", u".."_s, u"evil.txt"_s);
        row("dir ../bob", u"../bob"_s, u"evil.txt"_s);
        row("dir linked folder", u"escape"_s, u"evil.txt"_s);
        row("dir relative link", u"Inner/up"_s, u"evil.txt"_s);
        row("dir link to other drive", u"bobs"_s, u"evil.txt"_s);
        row("dir absolute", u"/tmp"_s, u"evil.txt"_s);
        row("dir backslashes", u"..\\.."_s, u"evil.txt"_s);
        row("dir percent-encoded", u"%2e%2e"_s, u"evil.txt"_s);
        row("name ../", QString(), u"../evil.txt"_s);
        row("name ..", QString(), u".."_s);
        row("name empty", QString(), QString());
        row("name with backslash", QString(), u"..\\evil.txt"_s);
        row("name absolute", QString(), u"/tmp/evil.txt"_s);
        row("name inside linked folder", QString(), u"escape/evil.txt"_s);
        // Writing to this name by following the link would overwrite the file it points to.
        row("name of the file link", QString(), u"link.txt"_s);
        row("name of the folder link", QString(), u"escape"_s);
        row("name with control character", QString(), u"evil\u0007.txt"_s);
    }
    void uploadTraversal() {
        QFETCH(QString, dir);
        QFETCH(QString, fileName);
        const HttpReply reply = m_client->upload(m_token, dir, fileName, "EVIL CONTENT");
        verifyRefused(m_client->envelope(reply));
        verifyNothingOutsideChanged();
        // An upload might be refused and still leave its bytes in the drive under a shortened
        // name, such as evil.txt for ../evil.txt. Hidden files are included, and linked folders
        // are not entered, as the iterator does not follow them by default.
        QDirIterator it(alice(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // Links to files are still listed, and opening one would read its target outside the
            // drive, so they are skipped.
            if (!it.fileInfo().isSymLink() && file.open(QIODevice::ReadOnly))
                QVERIFY2(!file.readAll().contains("EVIL"), qPrintable(file.fileName()));
        }
    }

    void cleanupTestCase() { tearDown(); }
};

QTEST_GUILESS_MAIN(DevServerTraversalTest)
#include "tst_devserver_traversal.moc"

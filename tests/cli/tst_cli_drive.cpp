// SPDX-License-Identifier: Apache-2.0
// Folders, listings and sharing, with names that break naive encodings.
#include "CliFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// Runs the program against a development server whose drive is a real folder, and checks commands
// both by their output and by what that folder holds afterwards. The server, the session and the
// drive are shared by all tests, and QtTest keeps the order of declaration, which matters: the
// first two tests count on a root without foreign entries, and the later ones leave the folder
// "kept" behind. Runs go through run(), which notes any output containing the session token, and
// cleanup() turns that note into a failure.
class CliDriveTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void treeDrawsNestedFolders();
    void namesSurviveEveryCommand_data();
    void namesSurviveEveryCommand();
    void refusalsCarryTheServiceMessage_data();
    void refusalsCarryTheServiceMessage();
    void linkOfAnUnsharedFileFails();
    void jsonKeepsLargeIntegersExact();

private:
    CliRun run(const QStringList &arguments);
    QJsonObject jsonListing(const QString &folder);

    CliFixture m_fixture;
    QByteArray m_sessionToken;
    // Set by a run whose output holds the session token; checked after every test.
    bool m_tokenShown = false;
};

void CliDriveTest::initTestCase() {
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.lastError()));
    QVERIFY(m_fixture.signIn());
    QFile token(m_fixture.tokenFile());
    QVERIFY(token.open(QIODevice::ReadOnly));
    m_sessionToken = token.readAll();
    // An empty token would be found in every output, so each run would count as having shown it.
    QVERIFY(!m_sessionToken.isEmpty());
}

// The check stands here and not in run(), because QVERIFY2 returns without a value and run() has
// to return a CliRun. The flag stays set, so once raised it fails the tests that follow too.
void CliDriveTest::cleanup() {
    QVERIFY2(!m_tokenShown, "a run printed the session token");
}

CliRun CliDriveTest::run(const QStringList &arguments) {
    CliRun result = m_fixture.run(arguments);
    if (result.out.contains(m_sessionToken) || result.err.contains(m_sessionToken))
        m_tokenShown = true;
    return result;
}

// A failed run gives an empty object. Callers then read missing keys, such as 0 files where 1 is
// expected, and their own comparison fails. An empty folder name lists the root.
QJsonObject CliDriveTest::jsonListing(const QString &folder) {
    const CliRun listing = run({u"ls"_s, u"--json"_s, folder});
    if (listing.exitCode != 0)
        return {};
    return QJsonDocument::fromJson(listing.out).object();
}

void CliDriveTest::treeDrawsNestedFolders() {
    // Parents come before their children, since mkdir without -p is refused inside a missing
    // folder.
    for (const QString &path : {u"A b"_s, u"A b/C&d"_s, u"A b/C&d/é"_s, u"Z"_s})
        QCOMPARE(run({u"mkdir"_s, path}).exitCode, 0);
    const CliRun tree = run({u"tree"_s});
    QCOMPARE(tree.exitCode, 0);
    // A last entry is drawn with └── and leaves blanks under it, any other with ├── and a │ that
    // runs on to its next sibling. "A b" has Z after it, so its subtree is drawn behind a │.
    QCOMPARE(tree.outText(), u"/\n"
                             "├── A b\n"
                             "│   └── C&d\n"
                             "│       └── é\n"
                             "└── Z\n"_s);
    QCOMPARE(run({u"rm"_s, u"-r"_s, u"A b"_s}).exitCode, 0);
    // Uses the long option and slashes on both sides of the name, which must mean the same folder.
    QCOMPARE(run({u"rm"_s, u"--recursive"_s, u"/Z/"_s}).exitCode, 0);
    QVERIFY(QDir(m_fixture.drivePath()).isEmpty());
}

void CliDriveTest::namesSurviveEveryCommand_data() {
    QTest::addColumn<QString>("name");
    // The upload form escapes double quotes in the file name as browsers do, and the service
    // keeps the escaped name.
    QTest::addColumn<QString>("uploadedName");
    // The service drops double quotes from the name it sends with a shared file.
    QTest::addColumn<QString>("sharedName");

    // Each character class that a form, a query or a multipart header has to escape.
    const QStringList names{u"with space.txt"_s, u"a&b=c;d?e#f.txt"_s, u"c+d it's"_s,
                            u"100%41%2F.txt"_s, u"Ünïcödé 日本語.txt"_s};
    // These names come through upload and sharing unchanged, so all three columns are equal.
    for (const QString &name : names)
        QTest::addRow("%s", qPrintable(name)) << name << name << name;
    // Stored by the upload as say %22hi%22.txt, renamed to the real name by the test, and sent
    // with the share as say hi.txt.
    QTest::addRow("double quotes")
        << u"say \"hi\".txt"_s << u"say %22hi%22.txt"_s << u"say hi.txt"_s;
}

// Takes one name through the whole life of a file, from mkdir and put to unshare and rm. Folder
// and file both carry it, so a path holds it twice, as in "in c+d it's/c+d it's". The steps build
// on each other, and the last ones empty the drive for the next row.
void CliDriveTest::namesSurviveEveryCommand() {
    QFETCH(QString, name);
    QFETCH(QString, uploadedName);
    QFETCH(QString, sharedName);
    const QString folder = u"in "_s + name;
    const QString path = folder + u'/' + name;
    // The size depends on the name in UTF-8: for "with space.txt" it is 9 + 14 = 23 bytes, and for
    // the name with Japanese characters it exceeds the number of characters.
    const QByteArray bytes = "bytes of " + name.toUtf8();

    QCOMPARE(run({u"mkdir"_s, folder}).exitCode, 0);
    QVERIFY(QFileInfo(m_fixture.drivePath(folder)).isDir());

    const QString localFolder = m_fixture.workPath() + u"/up"_s;
    QDir().mkpath(localFolder);
    QFile local(localFolder + u'/' + name);
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.write(bytes);
    local.close();
    const CliRun put = run({u"put"_s, local.fileName(), folder});
    QCOMPARE(put.exitCode, 0);
    // Taken by the row with double quotes alone. After the rename the steps below can use path for
    // all rows. mv takes a bare new name and keeps the file in its folder.
    if (uploadedName != name)
        QCOMPARE(run({u"mv"_s, folder + u'/' + uploadedName, name}).exitCode, 0);
    // Read from the drive folder directly, so a put that reports success without storing the bytes
    // fails here.
    QFile onDrive(m_fixture.drivePath(path));
    QVERIFY(onDrive.open(QIODevice::ReadOnly));
    QCOMPARE(onDrive.readAll(), bytes);

    const CliRun list = run({u"ls"_s, folder});
    QCOMPARE(list.exitCode, 0);
    QVERIFY2(list.outText().endsWith(u"  "_s + name + u'\n'), list.out);
    // The dashes stand where a folder has d and where an entry containing a share has "inside", as
    // the listing of the root shows further down.
    QVERIFY(list.outText().startsWith(u"-  -  "_s));
    QVERIFY2(list.outText().contains(u"  %1 bytes  "_s.arg(bytes.size())), list.out);

    QJsonArray files = jsonListing(folder).value(u"files"_s).toArray();
    QCOMPARE(files.size(), 1);
    QJsonObject entry = files.at(0).toObject();
    QCOMPARE(entry.value(u"filename"_s).toString(), name);
    QCOMPARE(entry.value(u"filesize"_s).toInteger(), bytes.size());
    QCOMPARE(entry.value(u"modified"_s).toInteger(),
             QFileInfo(onDrive).lastModified().toSecsSinceEpoch());
    // Comparing QJsonValue objects checks the type as well: a missing key would pass for false
    // with toBool(), but does not equal QJsonValue(false).
    QCOMPARE(entry.value(u"shared"_s), QJsonValue(false));
    QCOMPARE(entry.value(u"isfolder"_s), QJsonValue(false));
    QVERIFY(!entry.contains(u"token"_s));

    const CliRun share = run({u"share"_s, path});
    QCOMPARE(share.exitCode, 0);
    const QString link = share.outText().trimmed();
    QVERIFY2(link.startsWith(m_fixture.shareLinkRoot()), qPrintable(link));
    const CliRun linked = run({u"link"_s, path});
    QCOMPARE(linked.exitCode, 0);
    QCOMPARE(linked.outText(), link + u'\n');
    entry = jsonListing(folder).value(u"files"_s).toArray().at(0).toObject();
    QCOMPARE(entry.value(u"shared"_s), QJsonValue(true));
    // The printed link is the link root followed by the token from the listing, so the two ways to
    // learn it must agree.
    QCOMPARE(m_fixture.shareLinkRoot() + entry.value(u"token"_s).toString(), link);
    // Sharing a file also marks the folder around it. The root listing shows that as folder_shared
    // in JSON and as "inside" in the text form.
    const QJsonObject parent = jsonListing(QString()).value(u"files"_s).toArray().at(0).toObject();
    QCOMPARE(parent.value(u"filename"_s).toString(), folder);
    QCOMPARE(parent.value(u"folder_shared"_s), QJsonValue(true));
    QVERIFY(run({u"ls"_s}).outText().startsWith(u"d  inside"_s));

    const QString downloads = m_fixture.workPath() + u"/down "_s + name;
    QVERIFY(QDir().mkpath(downloads));
    // The target is an existing folder, so the file is saved in it under the name the service
    // sends, hence sharedName.
    const CliRun shared = run({u"get-shared"_s, link, downloads});
    QCOMPARE(shared.exitCode, 0);
    QCOMPARE(shared.outText(), downloads + u'/' + sharedName + u'\n');
    QFile sharedCopy(downloads + u'/' + sharedName);
    QVERIFY(sharedCopy.open(QIODevice::ReadOnly));
    QCOMPARE(sharedCopy.readAll(), bytes);

    // This target does not exist, so it is taken as the name of the file to write.
    const CliRun got = run({u"get"_s, path, downloads + u"/copy"_s});
    QCOMPARE(got.exitCode, 0);
    QFile copy(downloads + u"/copy"_s);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), bytes);

    const QString renamed = u"renamed "_s + name;
    QCOMPARE(run({u"mv"_s, path, renamed}).exitCode, 0);
    QVERIFY(!QFile::exists(m_fixture.drivePath(path)));
    QVERIFY(QFile::exists(m_fixture.drivePath(folder + u'/' + renamed)));

    QCOMPARE(run({u"unshare"_s, folder + u'/' + renamed}).exitCode, 0);
    // The link dates from before the rename and must be dead once the file is unshared under its
    // new name. The failed download may not leave a file either.
    QCOMPARE(run({u"get-shared"_s, link, downloads + u"/after"_s}).exitCode, 1);
    QVERIFY(!QFile::exists(downloads + u"/after"_s));

    QCOMPARE(run({u"rm"_s, folder + u'/' + renamed}).exitCode, 0);
    QVERIFY(QDir(m_fixture.drivePath(folder)).isEmpty());
    // The next row reads the first entry of the root, so this folder has to be gone by then.
    QCOMPARE(run({u"rm"_s, u"-r"_s, folder}).exitCode, 0);
    QVERIFY(!QFileInfo::exists(m_fixture.drivePath(folder)));
}

void CliDriveTest::refusalsCarryTheServiceMessage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("mkdir of an existing folder") << QStringList{u"mkdir"_s, u"kept"_s};
    QTest::addRow("mkdir inside a missing folder") << QStringList{u"mkdir"_s, u"no/such"_s};
    QTest::addRow("mv onto an existing name")
        << QStringList{u"mv"_s, u"kept/file.txt"_s, u"other.txt"_s};
    QTest::addRow("mv of a missing entry") << QStringList{u"mv"_s, u"kept/gone"_s, u"x"_s};
    QTest::addRow("rm of a missing entry") << QStringList{u"rm"_s, u"kept/gone"_s};
    QTest::addRow("share of a folder") << QStringList{u"share"_s, u"kept"_s};
    QTest::addRow("ls of a file") << QStringList{u"ls"_s, u"kept/file.txt"_s};
    // Has to be refused as a name; resolved to the root it would give a listing and exit code 0.
    QTest::addRow("ls of a name going up") << QStringList{u"ls"_s, u"kept/.."_s};
}

void CliDriveTest::refusalsCarryTheServiceMessage() {
    QFETCH(QStringList, arguments);
    // Prepared again for each row. Opening a file for writing creates or truncates it, so
    // leftovers of the row before do no harm.
    QDir().mkpath(m_fixture.drivePath(u"kept"_s));
    for (const QString &name : {u"file.txt"_s, u"other.txt"_s}) {
        QFile file(m_fixture.drivePath(u"kept/"_s + name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    const CliRun refused = run(arguments);
    QCOMPARE(refused.exitCode, 1);
    // [^\n]+ cannot cross a line break, so a second message after the first makes the match fail.
    static const QRegularExpression oneMessage(u"^quorvel-cli: [^\n]+\n$"_s);
    QVERIFY2(oneMessage.match(refused.errText()).hasMatch(), refused.err);
    QVERIFY(refused.out.isEmpty());
    // A refused command may not have changed anything: with mv, both files are still there under
    // their old names. The list is exact, so the next test may add its own file to this folder
    // only because it runs later.
    QCOMPARE(
        QDir(m_fixture.drivePath(u"kept"_s)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        (QStringList{u"file.txt"_s, u"other.txt"_s}));
}

void CliDriveTest::linkOfAnUnsharedFileFails() {
    QDir().mkpath(m_fixture.drivePath(u"kept"_s));
    QFile file(m_fixture.drivePath(u"kept/plain.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    const CliRun unshared = run({u"link"_s, u"kept/plain.txt"_s});
    QCOMPARE(unshared.exitCode, 1);
    QVERIFY2(unshared.errText().contains(u"not shared"_s), unshared.err);
    QVERIFY(unshared.out.isEmpty());

    // Exit code 1 is the same as for the unshared file, so the message is what tells the user
    // which of the two it is.
    const CliRun missing = run({u"link"_s, u"kept/none.txt"_s});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.errText().contains(u"does not exist"_s), missing.err);
}

void CliDriveTest::jsonKeepsLargeIntegersExact() {
    // 2^53 + 1: a double would round it to 2^53.
    const QByteArray quota = "9007199254740993";
    // The quota is set by a separate devserver command working on the state of the running
    // service.
    const DevServer::Run set =
        DevServer::run({u"quota"_s, u"--state"_s, m_fixture.server().statePath(), CliFixture::user,
                        QString::fromLatin1(quota)});
    QCOMPARE(set.exitCode, 0);

    const CliRun listing = run({u"ls"_s, u"--json"_s});
    QCOMPARE(listing.exitCode, 0);
    // The digits are taken from the raw text, so the result does not depend on how a JSON parser
    // stores numbers.
    static const QRegularExpression used(u"\"used\": *(\\d+)"_s);
    static const QRegularExpression remaining(u"\"remaining\": *(\\d+)"_s);
    const auto usedMatch = used.match(listing.outText());
    const auto remainingMatch = remaining.match(listing.outText());
    QVERIFY2(usedMatch.hasMatch() && remainingMatch.hasMatch(), listing.out);
    // Adding the two avoids assuming how much the drive holds by now. With 0 bytes used, the
    // remaining figure has to be 9007199254740993 itself, and a rounded one would end in 2.
    QCOMPARE(usedMatch.captured(1).toLongLong() + remainingMatch.captured(1).toLongLong(),
             quota.toLongLong());
}

QTEST_GUILESS_MAIN(CliDriveTest)
#include "tst_cli_drive.moc"

// SPDX-License-Identifier: Apache-2.0
// Scripting against quorvel-devserver: standard streams, names that must not be replaced,
// folder transfers, moves, --json result lines.
#include "CliFixture.h"
#include "DriveClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Fills the array as 32-bit words, so a size of 100000 takes 25000 generated values. The content
// differs on each run, which is why callers keep the returned array and compare against it instead
// of a fixed digest.
QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                          size / qsizetype(sizeof(quint32)));
    return bytes;
}

// Creates missing parent folders first, so tests can name deep paths directly. Opening for writing
// truncates an existing file. An open that fails or a short write gives false, and callers wrap
// the call in QVERIFY so that a broken setup stops the test there.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that can't be opened yields a marker text instead of an empty array. That keeps "missing"
// apart from "empty": comparing the result with QByteArray() passes only if the file exists and
// has no bytes.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every file under `root` with its bytes, by relative path.
QMap<QString, QByteArray> tree(const QString &root) {
    QMap<QString, QByteArray> files;
    // Hidden files are included, so a stray temporary file shows up as a difference. Folders are
    // not listed, which means an empty folder leaves no trace in the map and has to be checked
    // separately.
    QDirIterator walk(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        files.insert(QDir(root).relativeFilePath(path), readFile(path));
    }
    return files;
}

} // namespace

// Runs the command line program as a child of the tests and judges it from outside. A test
// typically puts files straight into the service's drive folder or the local work folder, starts
// the program through run(), then checks exit code, output streams and the files on both sides.
// Where the point is that nothing was sent, it also compares the service's request log. In these
// tests exit code 2 goes with refusals and incomplete arguments, 1 with operations that were tried
// and failed.
class CliStreamsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once before all tests and init() before each test and each data
    // row. A slot ending in _data supplies the rows for the test of the same name.
    void initTestCase();
    void init();

    void getToStandardOutputIsTheFileAlone();
    void putFromStandardInputKeepsEveryByte();
    void getNoClobberKeepsTheLocalFile();
    void putNameConflicts_data();
    void putNameConflicts();
    void getSharedNeverReplacesAFileTheServiceNamed();
    void mkdirParentsMakesWhatIsMissing();
    void mvMovesToAnotherFolder_data();
    void mvMovesToAnotherFolder();
    void rmOfAFolderNeedsRecursive();
    void folderTransfersKeepTheTree();
    void jsonShapes();
    void helpFlagsNeverAct_data();
    void helpFlagsNeverAct();

private:
    CliRun run(const QStringList &arguments, const QByteArray &input = {}) {
        return m_fixture.run(arguments, input);
    }
    QString work(const QString &name) const { return m_fixture.workPath() + u'/' + name; }
    // Counts occurrences of the text in the whole log, which init() does not reset. A single count
    // therefore means little; tests take one before and one after and compare the two.
    qsizetype logged(const QByteArray &endpoint) {
        return m_fixture.server().log().count(endpoint);
    }
    // Waits until every request of the runs so far is in the service's log.
    void settleLog();

    // One fixture serves every test, so the running service, the signed-in session and the growing
    // log carry over from test to test. Only the two folders are made fresh.
    CliFixture m_fixture;
};

// A failure here makes Qt Test skip the test functions, since none of them can work without the
// service and a session.
void CliStreamsTest::initTestCase() {
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.lastError()));
    QVERIFY(m_fixture.signIn());
}

// Leaves the work folder empty and the drive with a single empty folder, "box". Tests rely on this
// exact state when they compare complete folder listings or take the first entry of the tree.
void CliStreamsTest::init() {
    QDir(m_fixture.workPath()).removeRecursively();
    QDir().mkpath(m_fixture.workPath());
    QDir(m_fixture.drivePath()).removeRecursively();
    QDir().mkpath(m_fixture.drivePath(u"box"_s));
}

void CliStreamsTest::settleLog() {
    // The service logs each request after answering it: a marker sent now comes after them.
    const qsizetype markers = logged("renewToken.php");
    DriveClient(m_fixture.server().apiRoot(), m_fixture.server().certificatePath())
        .call(u"renewToken.php"_s, {});
    // Polls until the marker's line arrives, as the answer can reach the client before the log
    // line is written. With 4 markers logged earlier, it waits for the fifth.
    QTRY_COMPARE(logged("renewToken.php"), markers + 1);
}

void CliStreamsTest::getToStandardOutputIsTheFileAlone() {
    // 3145740 bytes: large enough to need many reads and writes, and 12 bytes past a round 3 MiB
    // so that the end of the data is not on a block boundary.
    const QByteArray bytes = randomBytes((3 << 20) + 12);
    QVERIFY(writeFile(m_fixture.drivePath(u"box/big.bin"_s), bytes));
    const CliRun get = run({u"get"_s, u"box/big.bin"_s, u"-"_s});
    QCOMPARE(get.exitCode, 0);
    // Standard error must be empty as well: a successful download to "-" prints no progress and no
    // message.
    QCOMPARE(get.err, QByteArray());
    // Sizes are compared first because a mismatch then reports two readable numbers. The full
    // comparison uses QVERIFY, which does not dump megabytes of binary data on failure.
    QCOMPARE(get.out.size(), bytes.size());
    QVERIFY(get.out == bytes);
    // Nothing may be left in the working folder, hidden files included, so neither a file named
    // "-" nor a temporary one passes.
    QCOMPARE(QDir(m_fixture.workPath())
                 .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList());

    // Through a pipe, as a script uses it.
    QProcess shell;
    QProcessEnvironment environment = m_fixture.environment();
    environment.insert(u"CLI"_s, CliFixture::binary());
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(m_fixture.workPath());
    // Without pipefail the shell would report only the status of sha256sum, which succeeds even on
    // truncated input. The program's path comes in through the environment, so it needs no
    // escaping inside the script.
    shell.start(u"bash"_s, {u"-c"_s, u"set -o pipefail; \"$CLI\" get box/big.bin - | sha256sum"_s});
    QVERIFY(shell.waitForFinished(20000));
    QCOMPARE(shell.exitCode(), 0);
    // sha256sum prints the digest followed by a file name column; the first 64 characters are the
    // hex digest alone.
    QCOMPARE(shell.readAllStandardOutput().left(64),
             QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());

    // A refused download writes nothing there.
    const CliRun missing = run({u"get"_s, u"box/none.bin"_s, u"-"_s});
    QCOMPARE(missing.exitCode, 1);
    QCOMPARE(missing.out, QByteArray());
}

void CliStreamsTest::putFromStandardInputKeepsEveryByte() {
    const QByteArray bytes = randomBytes((2 << 20) + 7);
    // The destination supplies the file name, as standard input has none. The space in it also
    // checks that the name survives the request and the printed path.
    const CliRun put = run({u"put"_s, u"-"_s, u"box/from stdin.bin"_s}, bytes);
    QCOMPARE(put.exitCode, 0);
    QCOMPARE(put.outText(), u"box/from stdin.bin\n"_s);
    QVERIFY(readFile(m_fixture.drivePath(u"box/from stdin.bin"_s)) == bytes);

    // Empty input is still a valid upload and creates a file of zero bytes, here directly in the
    // drive's root.
    const CliRun root = run({u"put"_s, u"-"_s, u"empty.txt"_s}, {});
    QCOMPARE(root.exitCode, 0);
    QCOMPARE(readFile(m_fixture.drivePath(u"empty.txt"_s)), QByteArray());

    // With neither a source name nor a destination there is nothing to call the file, so the
    // command is rejected with 2.
    const CliRun nameless = run({u"put"_s, u"-"_s}, "x");
    QCOMPARE(nameless.exitCode, 2);
}

void CliStreamsTest::getNoClobberKeepsTheLocalFile() {
    QVERIFY(writeFile(m_fixture.drivePath(u"box/a.txt"_s), "from the drive"));
    QVERIFY(writeFile(work(u"a.txt"_s), "local"));
    // Late log lines from earlier runs must land before the baseline is taken, or they would be
    // counted as downloads made by the runs below.
    settleLog();
    const qsizetype downloads = logged("download.php");

    // Covers both spellings of the option, and both ways of arriving at the local name: taken from
    // the drive path and given as an argument.
    for (const QStringList &arguments :
         {QStringList{u"get"_s, u"--no-clobber"_s, u"box/a.txt"_s},
          QStringList{u"get"_s, u"-n"_s, u"box/a.txt"_s, u"a.txt"_s}}) {
        const CliRun refused = run(arguments);
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.errText().contains(u"--no-clobber"_s), refused.err);
        QCOMPARE(readFile(work(u"a.txt"_s)), "local");
    }
    settleLog();
    // An unchanged count shows that the refusal comes before any download request, not after
    // fetching the bytes.
    QCOMPARE(logged("download.php"), downloads);

    // The same command without the option replaces the local file, which proves that the option
    // caused the refusals above.
    const CliRun replaced = run({u"get"_s, u"box/a.txt"_s});
    QCOMPARE(replaced.exitCode, 0);
    QCOMPARE(readFile(work(u"a.txt"_s)), "from the drive");
}

// "names" and "contents" are parallel lists, matched by index. Names must be in the order of a
// listing sorted by name, where "a (1).txt" comes before "a.txt" because a space sorts before a
// dot.
void CliStreamsTest::putNameConflicts_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    // The folder's files afterwards, with their bytes.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("contents");
    QTest::addColumn<QString>("printed");

    QTest::addRow("replaced by default")
        << QStringList{} << 0 << QStringList{u"a (1).txt"_s, u"a.txt"_s}
        << QStringList{u"older copy"_s, u"new"_s} << u"box/a.txt\n"_s;
    QTest::addRow("--no-clobber refuses")
        << QStringList{u"--no-clobber"_s} << 2 << QStringList{u"a (1).txt"_s, u"a.txt"_s}
        << QStringList{u"older copy"_s, u"on the drive"_s} << QString();
    // "a (1).txt" is already taken by the older copy, so the upload becomes "a (2).txt", and the
    // printed path tells a script which name was chosen.
    QTest::addRow("--keep-both takes the next free name")
        << QStringList{u"--keep-both"_s} << 0
        << QStringList{u"a (1).txt"_s, u"a (2).txt"_s, u"a.txt"_s}
        << QStringList{u"older copy"_s, u"new"_s, u"on the drive"_s} << u"box/a (2).txt\n"_s;
}

void CliStreamsTest::putNameConflicts() {
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QStringList, names);
    QFETCH(QStringList, contents);
    QFETCH(QString, printed);
    QVERIFY(writeFile(m_fixture.drivePath(u"box/a.txt"_s), "on the drive"));
    QVERIFY(writeFile(m_fixture.drivePath(u"box/a (1).txt"_s), "older copy"));
    QVERIFY(writeFile(work(u"a.txt"_s), "new"));
    settleLog();
    const qsizetype uploads = logged("upload.php");

    const CliRun put = run(QStringList{u"put"_s} + options + QStringList{u"a.txt"_s, u"box"_s});
    QCOMPARE(put.exitCode, exitCode);
    QCOMPARE(put.outText(), printed);
    // Comparing the whole listing also catches unexpected extra files, and it guarantees that the
    // loop below finds a file for each index.
    QCOMPARE(QDir(m_fixture.drivePath(u"box"_s)).entryList(QDir::Files, QDir::Name), names);
    for (qsizetype i = 0; i < names.size(); ++i)
        QCOMPARE(readFile(m_fixture.drivePath(u"box/"_s + names.at(i))), contents.at(i).toUtf8());
    settleLog();
    // A successful run uploads exactly once; a refused one must stop before it sends the file.
    QCOMPARE(logged("upload.php"), uploads + (exitCode == 0 ? 1 : 0));
}

void CliStreamsTest::getSharedNeverReplacesAFileTheServiceNamed() {
    QVERIFY(writeFile(m_fixture.drivePath(u"box/deploy.sh"_s), "echo from the service\n"));
    const CliRun share = run({u"share"_s, u"box/deploy.sh"_s});
    QCOMPARE(share.exitCode, 0);
    const QString link = share.outText().trimmed();
    QVERIFY(writeFile(work(u"deploy.sh"_s), "echo mine\n"));
    // The owner's execute bit is set so that the checks below can tell whether the existing file
    // keeps its mode and whether the new one wrongly picks it up.
    QVERIFY(QFile::setPermissions(work(u"deploy.sh"_s), QFile::ReadOwner | QFile::WriteOwner |
                                                            QFile::ExeOwner | QFile::ReadGroup |
                                                            QFile::ExeGroup));

    // No destination is given, so the name "deploy.sh" comes from the service. As it is taken
    // locally, the download goes to "deploy (1).sh" and the full path is printed.
    const CliRun first = run({u"get-shared"_s, link});
    QCOMPARE(first.exitCode, 0);
    QCOMPARE(first.outText(), work(u"deploy (1).sh"_s) + u'\n');
    QCOMPARE(readFile(work(u"deploy.sh"_s)), "echo mine\n");
    QVERIFY(QFileInfo(work(u"deploy.sh"_s)).isExecutable());
    QCOMPARE(readFile(work(u"deploy (1).sh"_s)), "echo from the service\n");
    // A new file, not one that inherits a mode.
    QVERIFY(!QFileInfo(work(u"deploy (1).sh"_s)).isExecutable());

    // Naming only a folder still leaves the file name to the service, so the numbering applies
    // again and moves on to 2.
    const CliRun second = run({u"get-shared"_s, link, m_fixture.workPath()});
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(second.outText(), work(u"deploy (2).sh"_s) + u'\n');

    // With --no-clobber the command refuses outright instead of looking for the next free number,
    // so "deploy (3).sh" must not appear.
    const CliRun refused = run({u"get-shared"_s, u"--no-clobber"_s, link});
    QCOMPARE(refused.exitCode, 2);
    QVERIFY(!QFile::exists(work(u"deploy (3).sh"_s)));

    // A name the user typed is replaced, atomically.
    const CliRun typed = run({u"get-shared"_s, link, u"deploy.sh"_s});
    QCOMPARE(typed.exitCode, 0);
    QCOMPARE(readFile(work(u"deploy.sh"_s)), "echo from the service\n");
}

void CliStreamsTest::mkdirParentsMakesWhatIsMissing() {
    QVERIFY(QDir().mkpath(m_fixture.drivePath(u"box/have"_s)));
    // Without -p a missing parent is an error: "x" does not exist under "box/have".
    QCOMPARE(run({u"mkdir"_s, u"box/have/x/y"_s}).exitCode, 1);
    const CliRun made = run({u"mkdir"_s, u"-p"_s, u"box/have/x/y"_s});
    QCOMPARE(made.exitCode, 0);
    QVERIFY(QFileInfo(m_fixture.drivePath(u"box/have/x/y"_s)).isDir());
    // Repeating the command on a folder that is already there succeeds, so scripts can run it
    // unconditionally.
    QCOMPARE(run({u"mkdir"_s, u"--parents"_s, u"box/have/x/y"_s}).exitCode, 0);
    QVERIFY(writeFile(m_fixture.drivePath(u"box/file"_s), "f"));
    // A file in the middle of the path can't become a folder; the command fails and the file keeps
    // its content.
    const CliRun overFile = run({u"mkdir"_s, u"-p"_s, u"box/file/z"_s});
    QCOMPARE(overFile.exitCode, 1);
    QCOMPARE(readFile(m_fixture.drivePath(u"box/file"_s)), "f");
}

void CliStreamsTest::mvMovesToAnotherFolder_data() {
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("movedTo");
    // A destination without a slash is a new name within the source's folder, so "b.txt" gives
    // "box/b.txt" and not a file in the root. The other rows contain a slash and are read as paths
    // from the root.
    QTest::addRow("a bare name renames in place") << u"b.txt"_s << u"box/b.txt"_s;
    QTest::addRow("into a folder") << u"other/"_s << u"other/a.txt"_s;
    QTest::addRow("to a path, renamed on the way") << u"other/c.txt"_s << u"other/c.txt"_s;
    QTest::addRow("into the root") << u"/"_s << u"a.txt"_s;
}

void CliStreamsTest::mvMovesToAnotherFolder() {
    QFETCH(QString, destination);
    QFETCH(QString, movedTo);
    QVERIFY(writeFile(m_fixture.drivePath(u"box/a.txt"_s), "moving"));
    // Made for every row, though only the two rows that name "other" need it to exist.
    QVERIFY(QDir().mkpath(m_fixture.drivePath(u"other"_s)));
    const CliRun moved = run({u"mv"_s, u"box/a.txt"_s, destination});
    QCOMPARE(moved.exitCode, 0);
    QVERIFY(!QFile::exists(m_fixture.drivePath(u"box/a.txt"_s)));
    QCOMPARE(readFile(m_fixture.drivePath(movedTo)), "moving");
}

void CliStreamsTest::rmOfAFolderNeedsRecursive() {
    QVERIFY(writeFile(m_fixture.drivePath(u"box/Scratch/inside.txt"_s), "kept"));
    const CliRun refused = run({u"rm"_s, u"box/Scratch"_s});
    QCOMPARE(refused.exitCode, 2);
    // The message has to name the option that would allow the removal.
    QVERIFY2(refused.errText().contains(u"-r"_s), refused.err);
    QCOMPARE(readFile(m_fixture.drivePath(u"box/Scratch/inside.txt"_s)), "kept");

    // A single file needs no option. The folder is empty afterwards, and is then removed with -r.
    QCOMPARE(run({u"rm"_s, u"box/Scratch/inside.txt"_s}).exitCode, 0);
    QCOMPARE(run({u"rm"_s, u"-r"_s, u"box/Scratch"_s}).exitCode, 0);
    QVERIFY(!QFileInfo::exists(m_fixture.drivePath(u"box/Scratch"_s)));
}

void CliStreamsTest::folderTransfersKeepTheTree() {
    // The names hold a space, an ampersand and a non-ASCII letter, each of which needs care in a
    // request, and the last entry is an empty file several folders deep.
    const QMap<QString, QByteArray> files{
        {u"top.txt"_s, "top"},
        {u"a b/one.bin"_s, randomBytes(100000)},
        {u"a b/c&d/deep.txt"_s, "deep"},
        {u"a b/c&d/é/empty"_s, QByteArray()},
    };
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        QVERIFY(writeFile(work(u"tree/"_s + it.key()), it.value()));
    // tree() does not report empty folders, so this one is checked by itself after the upload and
    // again after the download.
    QVERIFY(QDir().mkpath(work(u"tree/nothing here"_s)));

    const CliRun put = run({u"put"_s, u"-r"_s, u"tree"_s, u"box"_s});
    QCOMPARE(put.exitCode, 0);
    QCOMPARE(tree(m_fixture.drivePath(u"box/tree"_s)), files);
    QVERIFY(QFileInfo(m_fixture.drivePath(u"box/tree/nothing here"_s)).isDir());
    // One line is printed per file, 4 here; the folders, including the empty one, add none.
    QCOMPARE(put.outText().count(u'\n'), files.size());

    // Again onto the folder that is there now: merged, and --keep-both keeps both.
    const CliRun again = run({u"put"_s, u"-r"_s, u"--keep-both"_s, u"tree"_s, u"box"_s});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(readFile(m_fixture.drivePath(u"box/tree/top (1).txt"_s)), "top");

    // Removes the copies that --keep-both added, so that the drive holds exactly the original set
    // again for the downloads below. The pattern finds the copies in every subfolder.
    QVERIFY(QFile::remove(m_fixture.drivePath(u"box/tree/top (1).txt"_s)));
    QDirIterator copies(m_fixture.drivePath(u"box/tree"_s), {u"* (1)*"_s}, QDir::Files,
                        QDirIterator::Subdirectories);
    while (copies.hasNext())
        QVERIFY(QFile::remove(copies.next()));

    // "copy" does not exist yet, so it becomes the downloaded folder itself, with "top.txt"
    // directly inside. The same command further down finds it existing and writes to "copy/tree"
    // instead.
    const CliRun get = run({u"get"_s, u"-r"_s, u"box/tree"_s, u"copy"_s});
    QCOMPARE(get.exitCode, 0);
    QCOMPARE(tree(work(u"copy"_s)), files);
    QVERIFY(QFileInfo(work(u"copy/nothing here"_s)).isDir());

    // Into a folder that exists, under the folder's own name; --no-clobber refuses as a whole.
    const CliRun into = run({u"get"_s, u"-r"_s, u"box/tree"_s, u"copy"_s});
    QCOMPARE(into.exitCode, 0);
    QCOMPARE(tree(work(u"copy/tree"_s)), files);
    // One file is altered and another removed before the refused run. If the program skipped only
    // the files that exist, "one.bin" would be fetched again; its absence shows that nothing was
    // written at all.
    QVERIFY(writeFile(work(u"copy/tree/top.txt"_s), "changed"));
    QVERIFY(QFile::remove(work(u"copy/tree/a b/one.bin"_s)));
    const CliRun refused = run({u"get"_s, u"-r"_s, u"-n"_s, u"box/tree"_s, u"copy"_s});
    QCOMPARE(refused.exitCode, 2);
    QCOMPARE(readFile(work(u"copy/tree/top.txt"_s)), "changed");
    QVERIFY(!QFile::exists(work(u"copy/tree/a b/one.bin"_s)));
}

void CliStreamsTest::jsonShapes() {
    QVERIFY(QDir().mkpath(m_fixture.drivePath(u"box/inner"_s)));
    QVERIFY(writeFile(work(u"up.txt"_s), "12345"));

    const CliRun put = run({u"put"_s, u"--json"_s, u"up.txt"_s, u"box"_s});
    QCOMPARE(put.exitCode, 0);
    const QJsonObject uploaded = QJsonDocument::fromJson(put.out).object();
    QCOMPARE(uploaded.value(u"drivePath"_s).toString(), u"box/up.txt"_s);
    // Compared as a JSON value on purpose: a missing key reads as undefined, which differs from
    // null. The same holds for "renamed" below, where toBool() would turn a missing key into
    // false.
    QCOMPARE(uploaded.value(u"localPath"_s), QJsonValue(QJsonValue::Null));
    QCOMPARE(uploaded.value(u"bytes"_s).toInteger(), 5);
    QCOMPARE(uploaded.value(u"renamed"_s), QJsonValue(false));

    const CliRun get = run({u"get"_s, u"--json"_s, u"box/up.txt"_s, u"down.txt"_s});
    QCOMPARE(get.exitCode, 0);
    // The result is one object on one line, so a script can read the output line by line.
    QVERIFY(get.out.endsWith('\n') && get.out.count('\n') == 1);
    const QJsonObject downloaded = QJsonDocument::fromJson(get.out).object();
    QCOMPARE(downloaded.value(u"drivePath"_s).toString(), u"box/up.txt"_s);
    // The local path is reported as it was typed, not made absolute.
    QCOMPARE(downloaded.value(u"localPath"_s).toString(), u"down.txt"_s);
    QCOMPARE(downloaded.value(u"bytes"_s).toInteger(), 5);

    const CliRun tree = run({u"tree"_s, u"--json"_s});
    QCOMPARE(tree.exitCode, 0);
    const QJsonObject root = QJsonDocument::fromJson(tree.out).object();
    QCOMPARE(root.value(u"name"_s).toString(), QString());
    // Index 0 is enough because init() leaves "box" as the only folder in the root, and "inner" is
    // the only one inside it.
    const QJsonObject box = root.value(u"subdirs"_s).toArray().at(0).toObject();
    QCOMPARE(box.value(u"name"_s).toString(), u"box"_s);
    QCOMPARE(box.value(u"subdirs"_s).toArray().at(0).toObject().value(u"name"_s).toString(),
             u"inner"_s);

    const CliRun share = run({u"share"_s, u"--json"_s, u"box/up.txt"_s});
    QCOMPARE(share.exitCode, 0);
    const QJsonObject shared = QJsonDocument::fromJson(share.out).object();
    QCOMPARE(shared.value(u"path"_s).toString(), u"box/up.txt"_s);
    QCOMPARE(shared.value(u"link"_s).toString(),
             m_fixture.shareLinkRoot() + shared.value(u"token"_s).toString());
    // Asking for the link of a file already shared must return the same object, token included,
    // rather than create a second share.
    QCOMPARE(QJsonDocument::fromJson(run({u"link"_s, u"--json"_s, u"box/up.txt"_s}).out).object(),
             shared);

    const CliRun whoami = run({u"whoami"_s, u"--json"_s});
    QCOMPARE(whoami.exitCode, 0);
    const QJsonObject who = QJsonDocument::fromJson(whoami.out).object();
    QCOMPARE(who.value(u"signedIn"_s), QJsonValue(true));
    const QJsonObject storage = who.value(u"storage"_s).toObject();
    // Checks how the figures relate instead of fixed amounts, as usage depends on what the drive
    // holds. The 5 bytes uploaded above set the lower bound.
    QCOMPARE(storage.value(u"used"_s).toInteger() + storage.value(u"remaining"_s).toInteger(),
             storage.value(u"capacity"_s).toInteger());
    QVERIFY(storage.value(u"used"_s).toInteger() >= 5);
}

// Builds one row for each pair of command and help spelling, 17 times 6, so 102 rows.
void CliStreamsTest::helpFlagsNeverAct_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    // Each command with arguments that would act on the service, and the local folder.
    const QList<QPair<QStringList, QByteArray>> commands{
        {{u"login"_s, CliFixture::user, u"--password-stdin"_s}, CliFixture::password.toUtf8()},
        {{u"logout"_s}, {}},
        {{u"whoami"_s}, {}},
        {{u"ls"_s, u"box"_s}, {}},
        {{u"tree"_s}, {}},
        {{u"mkdir"_s, u"box/new"_s}, {}},
        {{u"mv"_s, u"box/Scratch"_s, u"Moved"_s}, {}},
        {{u"rm"_s, u"box/Scratch"_s}, {}},
        {{u"rm"_s, u"-r"_s, u"box/Scratch"_s}, {}},
        {{u"share"_s, u"box/Scratch/file.txt"_s}, {}},
        {{u"unshare"_s, u"box/Scratch/file.txt"_s}, {}},
        {{u"link"_s, u"box/Scratch/file.txt"_s}, {}},
        {{u"get"_s, u"box/Scratch/file.txt"_s}, {}},
        {{u"put"_s, u"local.txt"_s, u"box"_s}, {}},
        {{u"put"_s, u"-"_s, u"box/stdin.txt"_s}, "bytes"},
        {{u"get-shared"_s, u"SomeToken"_s}, {}},
        {{u"completion"_s, u"bash"_s}, {}},
    };
    for (const auto &[arguments, input] : commands) {
        for (const QString &spelling :
             {u"--help"_s, u"-h"_s, u"--help-all"_s, u"-help"_s, u"-help-all"_s, u"-?"_s}) {
            QStringList withHelp = arguments;
            // Puts the flag at index 2, or at the end of shorter commands. "logout" becomes
            // "logout --help", while "rm -r box/Scratch" becomes "rm -r --help box/Scratch", so
            // help must win even with operands after it.
            withHelp.insert(qMin<qsizetype>(2, withHelp.size()), spelling);
            QTest::addRow("%s %s", qPrintable(arguments.join(u' ')), qPrintable(spelling))
                << withHelp << input;
        }
    }
}

void CliStreamsTest::helpFlagsNeverAct() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QVERIFY(writeFile(m_fixture.drivePath(u"box/Scratch/file.txt"_s), "kept"));
    QVERIFY(writeFile(work(u"local.txt"_s), "local"));
    QFile token(m_fixture.tokenFile());
    // Opened directly rather than with readFile(): if the token file were unreadable, its marker
    // text would equal itself at the end and the check would pass for nothing.
    QVERIFY(token.open(QIODevice::ReadOnly));
    const QByteArray session = token.readAll();
    token.close();
    settleLog();
    // Taken after settling, so that whatever follows this length in the log belongs to the run
    // below or to the next marker.
    const QByteArray logBefore = m_fixture.server().log();

    const CliRun help = run(arguments, input);
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(help.outText().startsWith(u"Usage: quorvel-cli "_s + arguments.first()), help.out);
    settleLog();
    // Only the marker came in: the run sent nothing.
    QCOMPARE(m_fixture.server().log().mid(logBefore.size()).count('\n'), 1);
    QCOMPARE(readFile(m_fixture.drivePath(u"box/Scratch/file.txt"_s)), "kept");
    // The complete listing shows that nothing was created, moved or removed: neither "new" nor
    // "stdin.txt" may appear beside "Scratch".
    QCOMPARE(QDir(m_fixture.drivePath(u"box"_s)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{u"Scratch"_s});
    QCOMPARE(QDir(m_fixture.workPath()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{u"local.txt"_s});
    // An unchanged token file shows that "login" did not start a new session and "logout" did not
    // end the current one, which later tests still need.
    QCOMPARE(readFile(m_fixture.tokenFile()), session);
}

// Provides a main() with a core application only, so the tests run without a display.
QTEST_GUILESS_MAIN(CliStreamsTest)
#include "tst_cli_streams.moc"

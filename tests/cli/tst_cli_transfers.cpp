// SPDX-License-Identifier: Apache-2.0
// get, put and get-shared: exact bytes, nothing left behind by a failure, progress on terminals.
#include "CliFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the real command-line program against a running service and compares files, exit codes and
// output on both sides. The fixture is started and signed in once, and init() empties the work and
// drive folders before every row, so tests share the session but no files. Files are planted
// directly on disk on one side, moved by a command, and read back directly on the other. Tests
// that need a terminal give the child a pseudo-terminal as standard error and read what was drawn
// from its master end.
QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The marker text keeps a missing file from passing as an empty one, which the row with zero bytes
// would otherwise accept.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Hidden and system entries are listed too, so a leftover temporary file shows up whatever its
// name or kind.
QStringList entries(const QString &folder) {
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden |
                                  QDir::System);
}

} // namespace

class CliTransfersTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void putAndGetKeepEveryByte_data();
    void putAndGetKeepEveryByte();
    void failedDownloadLeavesNothing_data();
    void failedDownloadLeavesNothing();
    void interruptedGetLeavesNothing_data();
    void interruptedGetLeavesNothing();
    void putSendsEveryFileIntoTheFolder();
    void putStopsAtTheFirstRefusal();
    void progressIsDrawnOnlyOnATerminal_data();
    void progressIsDrawnOnlyOnATerminal();
    void withoutCurlOnlyUploadsFail_data();
    void withoutCurlOnlyUploadsFail();

private:
    // Runs with standard error on a pseudo-terminal; `drawn` is what appeared there.
    CliRun runOnTerminal(const QStringList &arguments, QString &drawn);
    CliRun run(const QStringList &arguments) { return m_fixture.run(arguments); }
    QString work(const QString &name) const { return m_fixture.workPath() + u'/' + name; }

    CliFixture m_fixture;
};

void CliTransfersTest::initTestCase() {
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.lastError()));
    QVERIFY(m_fixture.signIn());
}

// Runs before every row. The drive folder is recreated with an empty box in it, which the commands
// below take as given.
void CliTransfersTest::init() {
    QDir(m_fixture.workPath()).removeRecursively();
    QDir().mkpath(m_fixture.workPath());
    QDir(m_fixture.drivePath()).removeRecursively();
    QDir().mkpath(m_fixture.drivePath(u"box"_s));
}

void CliTransfersTest::putAndGetKeepEveryByte_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("one byte") << QByteArray("x");
    // Several read buffers' worth, and not a multiple of any of them.
    QTest::addRow("3 MB and a bit") << randomBytes((3 << 20) + 17);
}

void CliTransfersTest::putAndGetKeepEveryByte() {
    QFETCH(QByteArray, bytes);
    QVERIFY(writeFile(work(u"data.bin"_s), bytes));

    const CliRun put = run({u"put"_s, u"data.bin"_s, u"box"_s});
    QCOMPARE(put.exitCode, 0);
    QCOMPARE(put.err, QByteArray());
    QCOMPARE(readFile(m_fixture.drivePath(u"box/data.bin"_s)), bytes);

    // The local target is an existing folder, so the file goes inside it under its remote name,
    // and the printed path keeps the relative form that was typed.
    QDir().mkpath(work(u"into"_s));
    const CliRun get = run({u"get"_s, u"box/data.bin"_s, u"into"_s});
    QCOMPARE(get.exitCode, 0);
    QCOMPARE(get.err, QByteArray());
    QCOMPARE(get.outText(), u"into/data.bin\n"_s);
    QCOMPARE(readFile(work(u"into/data.bin"_s)), bytes);

    const CliRun share = run({u"share"_s, u"box/data.bin"_s});
    QCOMPARE(share.exitCode, 0);
    // Without LOCAL the service's name is used, in the working folder.
    QVERIFY(QFile::remove(work(u"data.bin"_s)));
    // The link printed by share is passed back without its newline. The local copy has just been
    // removed, so the name is free and the bytes compared below can only come from the download.
    const CliRun shared = run({u"get-shared"_s, share.outText().trimmed()});
    QCOMPARE(shared.exitCode, 0);
    QCOMPARE(shared.err, QByteArray());
    QCOMPARE(shared.outText(), work(u"data.bin"_s) + u'\n');
    QCOMPARE(readFile(work(u"data.bin"_s)), bytes);
}

void CliTransfersTest::failedDownloadLeavesNothing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("localExists");
    QTest::addColumn<int>("exitCode");

    QTest::addRow("get of a missing file")
        << QStringList{u"get"_s, u"box/none.txt"_s, u"out.bin"_s} << false << 1;
    QTest::addRow("get of a missing file over a local file")
        << QStringList{u"get"_s, u"box/none.txt"_s, u"out.bin"_s} << true << 1;
    QTest::addRow("get of a missing file into the working folder")
        << QStringList{u"get"_s, u"box/out.bin"_s} << false << 1;
    QTest::addRow("get from a missing folder")
        << QStringList{u"get"_s, u"nowhere/f.txt"_s, u"out.bin"_s} << false << 1;
    QTest::addRow("get of a folder") << QStringList{u"get"_s, u"box"_s, u"out.bin"_s} << true << 1;
    QTest::addRow("get-shared of an unknown token")
        << QStringList{u"get-shared"_s, u"NoSuchShareToken"_s, u"out.bin"_s} << true << 1;
    // Data functions run after initTestCase, so the fixture is already started when its link root
    // is asked for.
    QTest::addRow("get-shared of an unknown link without LOCAL")
        << QStringList{u"get-shared"_s, m_fixture.shareLinkRoot() + u"NoSuchShareToken"_s} << false
        << 1;
    // The remote file exists here and only the local folder is missing, hence exit code 3 for a
    // failure on this side instead of 1 for a refusal by the service.
    QTest::addRow("get into a missing local folder")
        << QStringList{u"get"_s, u"box/kept.txt"_s, u"no/such/out.bin"_s} << false << 3;
}

void CliTransfersTest::failedDownloadLeavesNothing() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, localExists);
    QFETCH(int, exitCode);
    QVERIFY(writeFile(m_fixture.drivePath(u"box/kept.txt"_s), "kept"));
    if (localExists)
        QVERIFY(writeFile(work(u"out.bin"_s), "what was there"));
    // Listed after out.bin was planted, so the later comparison catches both a leftover file and
    // the loss of the existing one.
    const QStringList before = entries(m_fixture.workPath());

    const CliRun get = run(arguments);
    QCOMPARE(get.exitCode, exitCode);
    QVERIFY2(get.errText().startsWith(u"quorvel-cli: "_s), get.err);
    // Standard output stays empty on failure, so a script that reads the path from it gets
    // nothing.
    QVERIFY(get.out.isEmpty());
    QCOMPARE(entries(m_fixture.workPath()), before);
    if (localExists)
        QCOMPARE(readFile(work(u"out.bin"_s)), "what was there");
}

void CliTransfersTest::interruptedGetLeavesNothing_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addRow("SIGINT") << SIGINT;
    QTest::addRow("SIGTERM") << SIGTERM;
}

void CliTransfersTest::interruptedGetLeavesNothing() {
    QFETCH(int, signalNumber);
    // Sparse on the service's side, and far more than loopback moves before the signal.
    QFile huge(m_fixture.drivePath(u"box/huge.bin"_s));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    QVERIFY(huge.resize(qint64(1) << 30));
    huge.close();
    QVERIFY(writeFile(work(u"huge.bin"_s), "what was there"));

    // The progress bar on a terminal tells when bytes are flowing.
    int master = -1;
    int slave = -1;
    QCOMPARE(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // The last argument runs in the child before the program starts and puts the slave in place of
    // standard error. The parent then closes its own copy, which it no longer needs.
    const auto process =
        m_fixture.launch(m_fixture.environment(), {u"get"_s, u"box/huge.bin"_s, u"huge.bin"_s},
                         [slave] { ::dup2(slave, STDERR_FILENO); });
    ::close(slave);
    QVERIFY(process->waitForStarted());
    QByteArray drawn;
    // Takes everything waiting on the terminal and adds it to what came earlier, so text split
    // across two calls is still found. The loop ends when read has nothing more to give.
    const auto progressShown = [&drawn, master] {
        char buffer[4096];
        for (ssize_t n = 0; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            drawn.append(buffer, n);
        // The file is 1,073,741,824 bytes, drawn as 1.07 GB in decimal units. Requiring MB before
        // the slash means a real amount has arrived, not just that an empty bar was drawn.
        return drawn.contains("MB / 1.07 GB");
    };
    QTRY_VERIFY_WITH_TIMEOUT(progressShown(), 10000);
    ::kill(pid_t(process->processId()), signalNumber);
    // The result is kept and checked later, because a failing check returns at once and the
    // terminal must first be drained of the program's last output and closed.
    const bool finished = process->waitForFinished(10000);
    progressShown();
    ::close(master);
    // The half-drawn bar is wiped, so the shell's prompt starts on a clean line.
    QVERIFY2(drawn.endsWith("\r\x1b[K"), drawn.right(40).toPercentEncoding());
    QVERIFY(finished);
    // A normal exit means the program caught the signal and cleaned up itself. The code follows
    // the shell's convention: 130 for SIGINT (2) and 143 for SIGTERM (15).
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 128 + signalNumber);
    QCOMPARE(entries(m_fixture.workPath()), QStringList{u"huge.bin"_s});
    QCOMPARE(readFile(work(u"huge.bin"_s)), "what was there");
}

void CliTransfersTest::putSendsEveryFileIntoTheFolder() {
    // The names hold a space, a plus and a non-ASCII letter, and each file contains its own name,
    // so mixed-up uploads would show.
    const QStringList names{u"one.txt"_s, u"two words.txt"_s, u"drei+ü.txt"_s};
    for (const QString &name : names)
        QVERIFY(writeFile(work(name), name.toUtf8()));

    QCOMPARE(run(names + QStringList{u"/box/"_s}).exitCode, 2); // no command word
    const CliRun put = run(QStringList{u"put"_s} + names + QStringList{u"/box/"_s});
    QCOMPARE(put.exitCode, 0);
    for (const QString &name : names)
        QCOMPARE(readFile(m_fixture.drivePath(u"box/"_s + name)), name.toUtf8());

    // The last argument is the folder only when it is not a local file.
    const CliRun toRoot = run({u"put"_s, names.at(0), names.at(1)});
    QCOMPARE(toRoot.exitCode, 0);
    QCOMPARE(readFile(m_fixture.drivePath(names.at(0))), names.at(0).toUtf8());
    QCOMPARE(readFile(m_fixture.drivePath(names.at(1))), names.at(1).toUtf8());
}

void CliTransfersTest::putStopsAtTheFirstRefusal() {
    // The quota is changed through the service's state folder while the service keeps running.
    const QString state = m_fixture.server().statePath();
    QCOMPARE(DevServer::run({u"quota"_s, u"--state"_s, state, CliFixture::user, u"100"_s}).exitCode,
             0);
    QVERIFY(writeFile(work(u"small.txt"_s), "small"));
    QVERIFY(writeFile(work(u"big.bin"_s), QByteArray(1000, 'b')));
    QVERIFY(writeFile(work(u"later.txt"_s), "later"));

    // later.txt is as short as small.txt and would fit the quota, so its absence below shows that
    // put stopped at big.bin instead of skipping it.
    const CliRun put = run({u"put"_s, u"small.txt"_s, u"big.bin"_s, u"later.txt"_s, u"box"_s});
    // The quota goes back up before the results of put are checked, since a failing check would
    // return and leave the low limit to the tests that follow.
    QCOMPARE(DevServer::run({u"quota"_s, u"--state"_s, state, CliFixture::user, u"10000000000"_s})
                 .exitCode,
             0);
    QCOMPARE(put.exitCode, 1);
    QVERIFY2(put.errText().startsWith(u"quorvel-cli: "_s), put.err);
    QCOMPARE(entries(m_fixture.drivePath(u"box"_s)), QStringList{u"small.txt"_s});
}

CliRun CliTransfersTest::runOnTerminal(const QStringList &arguments, QString &drawn) {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return {};
    // Nothing reads the master until the command has ended, so all that it draws has to fit in the
    // terminal's buffer.
    const CliRun result = m_fixture.runWith(m_fixture.environment(), arguments, {},
                                            [slave] { ::dup2(slave, STDERR_FILENO); });
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n = 0; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(master);
    // Decoded in one go at the end, because a multi-byte character may be split between two reads.
    drawn = QString::fromUtf8(bytes);
    return result;
}

void CliTransfersTest::progressIsDrawnOnlyOnATerminal_data() {
    QTest::addColumn<bool>("upload");
    QTest::addColumn<bool>("quiet");
    QTest::addRow("get") << false << false;
    QTest::addRow("put") << true << false;
    QTest::addRow("get --quiet") << false << true;
    QTest::addRow("put --quiet") << true << true;
}

// A terminal in its default state turns a written newline into carriage return and line feed,
// which is the ending checked last.
void CliTransfersTest::progressIsDrawnOnlyOnATerminal() {
    QFETCH(bool, upload);
    QFETCH(bool, quiet);
    const QByteArray bytes = randomBytes(2 << 20);
    QVERIFY(writeFile(upload ? work(u"big.bin"_s) : m_fixture.drivePath(u"box/big.bin"_s), bytes));

    QString drawn;
    QStringList arguments = upload ? QStringList{u"put"_s, u"big.bin"_s, u"box"_s}
                                   : QStringList{u"get"_s, u"box/big.bin"_s, u"big.bin"_s};
    // The option comes after the operands, so this also relies on options being accepted there.
    if (quiet)
        arguments << u"--quiet"_s;
    const CliRun transfer = runOnTerminal(arguments, drawn);
    QCOMPARE(transfer.exitCode, 0);
    QCOMPARE(readFile(upload ? m_fixture.drivePath(u"box/big.bin"_s) : work(u"big.bin"_s)), bytes);
    if (quiet) {
        QCOMPARE(drawn, QString());
        return;
    }
    QVERIFY2(drawn.startsWith(u"\rbig.bin ["_s), qPrintable(drawn));
    // 2 << 20 is 2,097,152 bytes, which rounds to 2.1 MB in decimal units.
    QVERIFY2(drawn.contains(u"] 100%  2.1 MB / 2.1 MB  "_s), qPrintable(drawn));
    QVERIFY2(drawn.contains(u"/s"_s), qPrintable(drawn));
    // The bar ends its line, so what follows starts on a fresh one.
    QVERIFY2(drawn.endsWith(u"\r\n"_s), qPrintable(drawn));
}

void CliTransfersTest::withoutCurlOnlyUploadsFail_data() {
    QTest::addColumn<QString>("standIn"); // what the loader finds first under curl's name
    QTest::addColumn<QString>("why");
    // The loader's reason names the file it found.
    QTest::addRow("not a library") << QString() << u"/lib/libcurl.so.4: "_s;
    // A real library, found and loaded, that is not curl.
    Dl_info qtCore{};
    // dladdr names the library that contains a given address, here the one holding qVersion, so no
    // install path has to be written down.
    QVERIFY(::dladdr(reinterpret_cast<void *>(&qVersion), &qtCore) != 0);
    // This file gets past loading and fails only when curl's functions are looked up, a later step
    // than in the row above.
    QTest::addRow("another library")
        << QString::fromLocal8Bit(qtCore.dli_fname) << u"lacks curl_global_init"_s;
}

void CliTransfersTest::withoutCurlOnlyUploadsFail() {
    QFETCH(QString, standIn);
    QFETCH(QString, why);
    // Lies inside the work folder, so init() removes it before the next row; QFile::link would
    // fail if the name still existed.
    const QString libraries = work(u"lib"_s);
    QVERIFY(QDir().mkpath(libraries));
    const QString fakeCurl = libraries + u"/libcurl.so.4"_s;
    if (standIn.isEmpty())
        QVERIFY(writeFile(fakeCurl, "not a library"));
    else
        QVERIFY(QFile::link(standIn, fakeCurl));
    QProcessEnvironment environment = m_fixture.environment();
    environment.insert(u"LD_LIBRARY_PATH"_s, libraries);
    QVERIFY(writeFile(m_fixture.drivePath(u"box/kept.txt"_s), "kept"));
    QVERIFY(writeFile(work(u"new.txt"_s), "new"));

    // Curl is opened by the first upload, not at start: everything else works without it.
    const CliRun list = m_fixture.runWith(environment, {u"ls"_s, u"box"_s});
    QCOMPARE(list.exitCode, 0);
    QVERIFY2(list.outText().contains(u"kept.txt"_s), list.out);
    const CliRun get = m_fixture.runWith(environment, {u"get"_s, u"box/kept.txt"_s, u"got.txt"_s});
    QCOMPARE(get.exitCode, 0);
    QCOMPARE(readFile(work(u"got.txt"_s)), "kept");

    const CliRun put = m_fixture.runWith(environment, {u"put"_s, u"new.txt"_s, u"box"_s});
    const QString said = put.errText();
    QVERIFY2(put.exitCode == 3, put.err); // a failure on this side, not a refusal
    QVERIFY2(said.startsWith(u"quorvel-cli: Uploads need the curl library, which cannot be "
                             "loaded: "_s),
             put.err);
    QVERIFY2(said.contains(why), put.err);
    // One newline means the whole failure is told in a single line.
    QCOMPARE(said.count(u'\n'), 1);
    QCOMPARE(entries(m_fixture.drivePath(u"box"_s)), QStringList{u"kept.txt"_s});
}

QTEST_GUILESS_MAIN(CliTransfersTest)
#include "tst_cli_transfers.moc"

// SPDX-License-Identifier: Apache-2.0
// quorvel-cli against replies the devserver never sends: successes without a readable payload,
// a name lookup that hangs, hostile text, and a keychain that is not there.
#include "CliFixture.h"
#include "JsonText.h"
#include "TestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quorvel::testing;

namespace {

// Starts the command-line program as a child process against an HTTPS server living in the test
// itself, scripts that server's replies, and judges the run by exit code, both output streams and
// the requests recorded. init() clears those requests and rebuilds the home directory before each
// test row, so no run sees a session or a download of an earlier one. Routes are not cleared
// there, which is why tests that set one remove it again. The offset below is used to wrap replies
// and is also handed to the program by environment(); if the two differed, the replies could not
// be read.
constexpr int kOffset = 3;

// For tests that write their reply as a literal. Those that assemble the bytes first call
// Reply::envelope() themselves, with the same offset.
Reply envelope(const char *singleQuotedJson) {
    return Reply::envelope(J(singleQuotedJson), kOffset);
}

// A file that cannot be opened gives a marker text instead of empty bytes, so a comparison fails
// with a visible cause.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A byte a terminal acts on: C0 but the line break, DEL, C1 in UTF-8, or a bidi control.
bool reachesTheTerminalRaw(const QByteArray &bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Where char is signed, 0xC2 would be a negative number and match none of the comparisons
        // below.
        const auto byte = uchar(bytes.at(i));
        // A tab (0x09) counts as raw too; the line break passes because ordinary output is made of
        // lines.
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F)
            return true;
        // U+0080 to U+009F are encoded as 0xC2 followed by 0x80 to 0x9F. U+009B is C2 9B and is
        // caught, while é is C3 A9 and passes. The index check keeps a 0xC2 at the very end from
        // reading past the array.
        if (byte == 0xC2 && i + 1 < bytes.size() && uchar(bytes.at(i + 1)) >= 0x80 &&
            uchar(bytes.at(i + 1)) <= 0x9F)
            return true;
    }
    // The narrow literals hold UTF-8, so this finds the encoded characters anywhere in the output.
    return bytes.contains("\u202E") || bytes.contains("\u2066") || bytes.contains("\u200F");
}

} // namespace

// QtTest calls the private slots in the order they are declared; a slot ending in _data fills the
// rows for the slot named like it without the ending. The server and the path of the home
// directory last for the whole executable, and only their content is reset between rows.
class CliCraftedTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void successWithoutReadablePayloadIsAFailure_data();
    void successWithoutReadablePayloadIsAFailure();
    void nameLookupThatHangsStillDownloads();
    void serviceTextReachesTheTerminalEscaped_data();
    void serviceTextReachesTheTerminalEscaped();
    void keychainNoticeOnlyWhereTheSessionIsStored();

private:
    QProcessEnvironment environment() const;
    // Runs quorvel-cli while this thread's event loop serves its requests.
    CliRun run(const QStringList &arguments, const QProcessEnvironment &environment,
               const QByteArray &input = {}, int timeoutMs = 20000);
    // For runs with the standard variables; a test that changes one passes its own copy to the
    // longer overload.
    CliRun run(const QStringList &arguments) { return run(arguments, environment()); }
    QStringList endpointsCalled() const;

    TestServer m_server{TestServer::Scheme::Https};
    QTemporaryDir m_home;
};

void CliCraftedTest::initTestCase() {
    // When a check fails here, QtTest runs none of the test functions, so they can rely on a
    // listening server.
    QVERIFY2(m_server.isListening(), qPrintable(m_server.errorString()));
    QVERIFY(m_home.isValid());
}

void CliCraftedTest::init() {
    // Discards what earlier rows recorded, so that endpointsCalled() reports the current row
    // alone.
    m_server.takeRequests();
    // This deletes the temporary directory itself. The mkpath() calls below create it again under
    // the same path, so m_home keeps naming an existing place.
    QDir(m_home.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_home.path() + u"/work"_s));
    QVERIFY(QDir().mkpath(m_home.path() + u"/config/quorvel"_s));
    QFile token(m_home.path() + u"/config/quorvel/session-token"_s);
    QVERIFY(token.open(QIODevice::WriteOnly));
    // The mode is narrowed to the owner before the token is written, so its bytes are not in the
    // file while others may read it.
    QVERIFY(token.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    // The destructor of QFile flushes and closes the file when init() returns, which is before any
    // run needs it.
    token.write("crafted-session");
}

// Starts from an empty set of variables and takes over PATH alone, so the settings, session bus or
// proxy of whoever runs the tests cannot reach the program.
QProcessEnvironment CliCraftedTest::environment() const {
    QProcessEnvironment environment;
    environment.insert(u"PATH"_s, qEnvironmentVariable("PATH"));
    environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    environment.insert(u"HOME"_s, m_home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, m_home.path() + u"/config"_s);
    // Makes the program use the token file that init() writes. The keychain test removes this
    // variable again to see the program's own choice.
    environment.insert(u"QUORVEL_TOKEN_STORE"_s, u"file"_s);
    environment.insert(u"QUORVEL_API_ROOT"_s, m_server.apiRoot());
    environment.insert(u"QUORVEL_SCRAMBLE_OFFSET"_s, QString::number(kOffset));
    environment.insert(u"QUORVEL_SHARE_LINK_ROOT"_s, m_server.url(u"s/"_s).toString());
    environment.insert(u"QUORVEL_CA_CERTIFICATES"_s, TestServer::caCertificatePath());
    return environment;
}

// A run that does not start, or is killed at the timeout, returns the CliRun as constructed:
// neither exit code nor output is filled in.
CliRun CliCraftedTest::run(const QStringList &arguments, const QProcessEnvironment &environment,
                           const QByteArray &input, int timeoutMs) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_home.path() + u"/work"_s);
    // A new session has no controlling terminal, so the program cannot prompt on the terminal the
    // tests were started from. The function runs in the child between fork and exec, where only
    // calls such as setsid() that are async-signal-safe may be used.
    process.setChildProcessModifier([] { ::setsid(); });
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(CliFixture::binary(), arguments);
    CliRun result;
    if (!process.waitForStarted(10000))
        return result;
    process.write(input);
    // The child reads end of file after the input, also when the input is empty, so a command that
    // reads standard input cannot wait for more.
    process.closeWriteChannel();
    // QSignalSpy::wait() keeps the event loop turning. QProcess::waitForFinished() would block
    // this thread, m_server could not answer, and program and test would wait for each other until
    // the timeout.
    if (!finished.wait(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // After a crash the exit code means nothing, so -1 is stored, which no test expects.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Keeps what follows the last slash, so /api/viewAll.php becomes viewAll.php; without a slash
// lastIndexOf() gives -1 and mid(0) keeps it whole. Repeated calls stay in the list, so a second
// request to the same endpoint shows.
QStringList CliCraftedTest::endpointsCalled() const {
    QStringList endpoints;
    for (const RecordedRequest &request : m_server.requests())
        endpoints << QString::fromLatin1(request.path.mid(request.path.lastIndexOf('/') + 1));
    return endpoints;
}

// Each row pairs a command with the one endpoint it may reach and the unreadable success that
// endpoint gives.
void CliCraftedTest::successWithoutReadablePayloadIsAFailure_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("endpoint");
    QTest::addColumn<QByteArray>("reply");

    const QByteArray absent = J("{'status':true}");
    // One record without its required members fails the whole payload.
    const QByteArray malformed =
        J("{'status':true,'data':{'files':[{'filename':'a.txt','filesize':1,'modified':1,"
          "'shared':false,'isfolder':false},{'filename':'b.txt'}]}}");
    QTest::addRow("ls, no payload") << QStringList{u"ls"_s} << QByteArray("viewAll.php") << absent;
    QTest::addRow("ls, one malformed record")
        << QStringList{u"ls"_s} << QByteArray("viewAll.php") << malformed;
    QTest::addRow("ls --json, one malformed record")
        << QStringList{u"ls"_s, u"--json"_s} << QByteArray("viewAll.php") << malformed;
    QTest::addRow("tree, no payload")
        << QStringList{u"tree"_s} << QByteArray("dirList.php") << absent;
    QTest::addRow("whoami, no payload")
        << QStringList{u"whoami"_s} << QByteArray("viewAll.php") << absent;
    QTest::addRow("link, malformed listing")
        << QStringList{u"link"_s, u"a.txt"_s} << QByteArray("viewAll.php") << malformed;
    // In the rows from here on the listing is a first step towards a deletion, a new folder, a
    // download or an upload, and none of these may follow it.
    QTest::addRow("rm, no listing")
        << QStringList{u"rm"_s, u"a.txt"_s} << QByteArray("viewAll.php") << absent;
    QTest::addRow("mkdir -p, no listing")
        << QStringList{u"mkdir"_s, u"-p"_s, u"a/b"_s} << QByteArray("viewAll.php") << absent;
    QTest::addRow("get -r, malformed listing")
        << QStringList{u"get"_s, u"-r"_s, u"box"_s} << QByteArray("viewAll.php") << malformed;
    QTest::addRow("put --keep-both, no listing")
        << QStringList{u"put"_s, u"--keep-both"_s, u"local.txt"_s} << QByteArray("viewAll.php")
        << absent;
}

void CliCraftedTest::successWithoutReadablePayloadIsAFailure() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, endpoint);
    QFETCH(QByteArray, reply);
    // The put row needs this file, or it would end with the usage error for a missing local file.
    // Empty is enough, since the run has to stop before an upload.
    QFile local(m_home.path() + u"/work/local.txt"_s);
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.close();
    m_server.setRoute("/api/" + endpoint, Reply::envelope(reply, kOffset));

    const CliRun ran = run(arguments);
    // Removed ahead of the checks, because a failing one returns at once and would leave the route
    // in place for later tests.
    m_server.removeRoute("/api/" + endpoint);
    // The session tests expect 3 when the service cannot be reached and 1 when it refuses; a reply
    // that cannot be read belongs with the first.
    QCOMPARE(ran.exitCode, 3);
    QVERIFY2(ran.errText().contains(u"sent no readable"_s), ran.err);
    // This includes the --json row: the intact first record of the malformed listing must not be
    // printed either.
    QVERIFY2(ran.out.isEmpty(), ran.out);
    // Nothing was acted on after the listing that could not be read.
    QCOMPARE(endpointsCalled(), QStringList{QString::fromLatin1(endpoint)});
}

void CliCraftedTest::nameLookupThatHangsStillDownloads() {
    // The lookup comes first and is never answered; the download after it is.
    m_server.enqueue("/api/shareFile.php", Reply::hang());
    // Both replies are queued for the same path and used in order. This one is sent without an
    // envelope, as plain file content.
    m_server.enqueue("/api/shareFile.php", Reply::raw("shared bytes"));
    // The name used when the lookup gives none is already taken, so the run has to save as "Shared
    // File (1)" and leave this content alone.
    QFile existing(m_home.path() + u"/work/Shared File"_s);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();

    QElapsedTimer timer;
    timer.start();
    // run() allows 20000 ms, so a lookup without a limit of its own would hit that one and the run
    // would be killed.
    const CliRun ran = run({u"get-shared"_s, u"SomeShareToken"_s});
    QCOMPARE(ran.exitCode, 0);
    // The lookup's own bound ended it, not a failure of the command.
    QVERIFY(timer.elapsed() >= 4500);
    const QString saved = m_home.path() + u"/work/Shared File (1)"_s;
    QCOMPARE(ran.outText(), saved + u'\n');
    QCOMPARE(readFile(saved), "shared bytes");
    QCOMPARE(readFile(existing.fileName()), "kept");
    // The command succeeds, yet the lookup that gave up is still reported on standard error.
    QVERIFY2(ran.errText().contains(u"could not be looked up"_s), ran.err);
}

void CliCraftedTest::serviceTextReachesTheTerminalEscaped_data() {
    QTest::addColumn<QString>("hostile");
    // The literal is split because a hexadecimal escape takes in every hex digit after it: \x1bb
    // would be one character, not ESC and b.
    QTest::addRow("ESC alone") << u"a\x1b"
                                  "b"_s;
    QTest::addRow("CSI clearing the screen") << u"\x1b[2J\x1b[H"_s;
    // BEL ends the sequence here, while the next row ends its own with ESC and a backslash.
    QTest::addRow("OSC setting the title") << u"\x1b]0;owned\x07"_s;
    QTest::addRow("OSC 52 to the clipboard") << u"\x1b]52;c;cm0gLXJmIH4=\x1b\\"_s;
    // CSI as a single character: its UTF-8 form C2 9B contains no ESC byte, so escaping ESC alone
    // would miss it.
    QTest::addRow("C1 CSI") << u"x\u009b2Jy"_s;
    QTest::addRow("right-to-left override") << u"evil\u202Etxt.exe"_s;
    // reachesTheTerminalRaw() accepts line breaks, so it is the DEL in this text that it looks
    // for.
    QTest::addRow("line break and DEL") << u"one\nfake line\x7f"_s;
}

void CliCraftedTest::serviceTextReachesTheTerminalEscaped() {
    QFETCH(QString, hostile);
    const QString name = u"name "_s + hostile;
    // The text is put into a one-element array, because QJsonDocument writes arrays and objects
    // only. Cutting the first and last character turns ["a"] into "a", with quotes and escapes
    // kept.
    const auto jsonText = [](const QString &text) {
        return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    };
    const QByteArray listing =
        "{\"status\":true,\"data\":{\"files\":[{\"filename\":" + jsonText(name) +
        ",\"filesize\":1,\"modified\":1,\"shared\":false,\"isfolder\":false}]}}";
    const QByteArray tree = "{\"status\":true,\"data\":{\"structure\":{\"name\":\"\",\"subdirs\":[{"
                            "\"name\":" +
                            jsonText(name) + ",\"subdirs\":[]}]}}}";
    // Here the hostile text arrives as an error message instead of a name, so it takes the path to
    // standard error.
    const QByteArray refusal =
        "{\"status\":false,\"errMsg\":" + jsonText(u"refused: "_s + hostile) + "}";
    m_server.setRoute("/api/viewAll.php", Reply::envelope(listing, kOffset));
    m_server.setRoute("/api/dirList.php", Reply::envelope(tree, kOffset));
    m_server.setRoute("/api/newDir.php", Reply::envelope(refusal, kOffset));

    // ls and tree print the text as a name and mkdir as the reason of the refusal. link gets it
    // from its own argument, finds that file listed as not shared, and has to report an error
    // about it.
    const QList<QStringList> runs{{u"ls"_s}, {u"tree"_s}, {u"mkdir"_s, u"x"_s}, {u"link"_s, name}};
    for (const QStringList &arguments : runs) {
        const CliRun ran = run(arguments);
        // 0 is for the two listings, 1 for the refused mkdir and the unshared link. A 3 would mean
        // that the crafted reply was never read, and the row would prove nothing.
        QVERIFY2(ran.exitCode == 0 || ran.exitCode == 1, qPrintable(arguments.join(u' ')));
        // Empty output would pass the checks below without showing any escaping.
        QVERIFY2(!ran.out.isEmpty() || !ran.err.isEmpty(), qPrintable(arguments.join(u' ')));
        // On failure the output is percent-encoded, so the test log does not do to the terminal
        // what the test forbids.
        QVERIFY2(!reachesTheTerminalRaw(ran.out), ran.out.toPercentEncoding(" /:"));
        QVERIFY2(!reachesTheTerminalRaw(ran.err), ran.err.toPercentEncoding(" /:"));
    }
    // Escaped, not dropped: the reader still sees that something was there.
    const CliRun list = run({u"ls"_s});
    QVERIFY2(list.outText().contains(u"name "_s), list.out);
    // The doubled backslash searches for the two visible characters, a backslash followed by x or
    // u.
    QVERIFY2(list.outText().contains(u"\\x"_s) || list.outText().contains(u"\\u"_s), list.out);
    // --json keeps the name exact, escaped as JSON escapes it.
    const CliRun json = run({u"ls"_s, u"--json"_s});
    QCOMPARE(QJsonDocument::fromJson(json.out)
                 .object()
                 .value(u"files"_s)
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(u"filename"_s)
                 .toString(),
             name);
    for (const QByteArray path : {"/api/viewAll.php", "/api/dirList.php", "/api/newDir.php"})
        m_server.removeRoute(path);
}

void CliCraftedTest::keychainNoticeOnlyWhereTheSessionIsStored() {
    // No keychain: no session bus to reach one on, so the store falls back to the file.
    QProcessEnvironment environment = this->environment();
    environment.remove(u"QUORVEL_TOKEN_STORE"_s);
    // Without the session from init(), the one used by the later runs can only come from the login
    // below.
    QFile::remove(m_home.path() + u"/config/quorvel/session-token"_s);
    m_server.setRoute("/api/checkValid.php", envelope("{'status':true,'token':'issued'}"));
    m_server.setRoute("/api/viewAll.php",
                      envelope("{'status':true,'data':{'files':[],'storage':{'used':1,"
                               "'remaining':2}}}"));

    const CliRun login =
        run({u"login"_s, u"alice"_s, u"--password-stdin"_s}, environment, "secret\n");
    QCOMPARE(login.exitCode, 0);
    QVERIFY2(login.errText().count(u"keychain is not available"_s) == 1, login.err);
    // The notice also has to name the file that is used in place of the keychain.
    QVERIFY2(login.errText().contains(u"session-token"_s), login.err);

    const CliRun list = run({u"ls"_s}, environment);
    QCOMPARE(list.exitCode, 0);
    // Using the stored session is not worth a notice: standard error has to be empty, not merely
    // free of that text.
    QCOMPARE(list.err, QByteArray());

    const CliRun whoami = run({u"whoami"_s}, environment);
    QCOMPARE(whoami.exitCode, 0);
    // whoami reports on the session, so it repeats the notice, once per run; --quiet turns it off
    // below.
    QCOMPARE(whoami.errText().count(u"keychain is not available"_s), 1);

    const CliRun quiet = run({u"whoami"_s, u"--quiet"_s}, environment);
    QCOMPARE(quiet.exitCode, 0);
    QCOMPARE(quiet.err, QByteArray());
    m_server.removeRoute("/api/checkValid.php");
    m_server.removeRoute("/api/viewAll.php");
}

// A QCoreApplication is enough here, so the tests run without a display.
QTEST_GUILESS_MAIN(CliCraftedTest)
#include "tst_cli_crafted.moc"

// SPDX-License-Identifier: Apache-2.0
// Signing in and out, the settings, the command line's own errors and the transport failures.
#include "CliFixture.h"
#include "DriveClient.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Checks exit codes, messages and the stored session around signing in, with one development
// server for all tests. The codes expected are 0 for success, 1 for a refusal or a missing
// session, 2 for arguments or password input that cannot be used, and 3 for a service that cannot
// be reached. init() deletes the token file before each row, so a test that needs a session has to
// sign in itself. The server's log keeps growing across tests, and the last test restarts the
// server without its sessions.
class CliSessionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void loginStoresTheSessionAndLogoutForgetsIt();
    void promptOnTheTerminalDoesNotEchoThePassword();
    void wrongPasswordIsRefusedWithTheServiceMessage();
    void passwordNeverComesFromAnArgument_data();
    void passwordNeverComesFromAnArgument();
    void usageErrorsSendNothing_data();
    void usageErrorsSendNothing();
    void everyCommandHasHelp_data();
    void everyCommandHasHelp();
    void settingsComeFromTheCommandLineFirst_data();
    void settingsComeFromTheCommandLineFirst();
    void commandsNeedASession_data();
    void commandsNeedASession();
    void serverDownIsATransportFailure_data();
    void serverDownIsATransportFailure();
    void untrustedCertificateIsATransportFailure();
    void sessionLostByTheServiceIsRefused();

private:
    CliFixture m_fixture;
    QString m_goneApiRoot;
};

void CliSessionTest::initTestCase() {
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.lastError()));
    // A service that was there and is gone: its port answers nothing now.
    DevServer gone;
    QVERIFY2(gone.start(), qPrintable(gone.lastError()));
    // An address taken from a service that did start is well formed, so a run using it fails at
    // the connection and not over its settings.
    m_goneApiRoot = gone.apiRoot().toString();
    gone.stop();
}

void CliSessionTest::init() {
    // The result is ignored, because often there is no token file to remove.
    QFile::remove(m_fixture.tokenFile());
}

void CliSessionTest::loginStoresTheSessionAndLogoutForgetsIt() {
    const CliRun login = m_fixture.run({u"login"_s, CliFixture::user, u"--password-stdin"_s},
                                       CliFixture::password.toUtf8() + '\n');
    QCOMPARE(login.exitCode, 0);
    QCOMPARE(login.outText(), u"Signed in as alice.\n"_s);
    QFile token(m_fixture.tokenFile());
    QVERIFY(token.open(QIODevice::ReadOnly));
    const QByteArray stored = token.readAll();
    QVERIFY(!stored.isEmpty());
    // Keeps just the two read bits of group and others, and expects neither to be set.
    QCOMPARE(token.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // The password may be neither printed nor kept: what is stored has to be a session, not the
    // credentials.
    for (const QByteArray &seen : {login.out, login.err, stored})
        QVERIFY(!seen.contains(CliFixture::password.toUtf8()));

    // The stored session is the one a second run uses.
    const CliRun whoami = m_fixture.run({u"whoami"_s});
    QCOMPARE(whoami.exitCode, 0);
    QVERIFY2(whoami.outText().startsWith(u"Signed in.\nStorage: "_s), whoami.out);
    QVERIFY(!whoami.out.contains(stored));

    const CliRun logout = m_fixture.run({u"logout"_s});
    QCOMPARE(logout.exitCode, 0);
    QCOMPARE(logout.outText(), u"Signed out.\n"_s);
    QVERIFY(!QFile::exists(m_fixture.tokenFile()));

    const CliRun after = m_fixture.run({u"whoami"_s});
    QCOMPARE(after.exitCode, 1);
    // Being signed out is an answer of whoami and goes to standard output, though the exit code is
    // 1. Commands that need a session report it as an error, as commandsNeedASession() checks.
    QCOMPARE(after.outText(), u"Not signed in.\n"_s);
}

void CliSessionTest::promptOnTheTerminalDoesNotEchoThePassword() {
    int master = -1;
    int slave = -1;
    // The test types and reads on the master side, and the program sees the slave side as its
    // terminal. The master is then made non-blocking, so that reading it cannot hang the test.
    QCOMPARE(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // The pseudo-terminal becomes the run's controlling terminal, where /dev/tty leads.
    const auto process = m_fixture.launch(m_fixture.environment(), {u"login"_s},
                                          [slave] { ::ioctl(slave, TIOCSCTTY, 0); });
    ::close(slave);
    QByteArray screen;
    // Adds what the terminal has shown since the last call to screen and searches all of it, so a
    // prompt split over two reads is still found. With nothing waiting, read() returns -1, the
    // loop ends, and QTRY_VERIFY calls again a little later.
    const auto shows = [&screen, master](const QByteArray &text) {
        char buffer[1024];
        for (ssize_t n = 0; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            screen.append(buffer, n);
        return screen.contains(text);
    };
    // The line break does the work of the Enter key: the terminal hands a line to its reader only
    // when it is complete.
    const QByteArray typedUser = CliFixture::user.toUtf8() + '\n';
    const QByteArray typedPassword = CliFixture::password.toUtf8() + '\n';
    QTRY_VERIFY(shows("User name: "));
    QCOMPARE(::write(master, typedUser.constData(), size_t(typedUser.size())),
             ssize_t(typedUser.size()));
    // Waiting for the prompt matters: typed before the program has turned echo off, the password
    // would appear on the screen and fail the test.
    QTRY_VERIFY(shows("Password: "));
    QCOMPARE(::write(master, typedPassword.constData(), size_t(typedPassword.size())),
             ssize_t(typedPassword.size()));
    // The result is checked further down, so that the last output is read and the master closed
    // even when the run did not finish.
    const bool finished = process->waitForFinished(10000);
    // Called only to read the rest of the output; its result is not used.
    shows({});
    ::close(master);
    QVERIFY(finished);
    QCOMPARE(process->exitCode(), 0);
    // The prompts went to the terminal, so standard output has the outcome and nothing else.
    QCOMPARE(process->readAllStandardOutput(), "Signed in as alice.\n");
    // The name was echoed as typed; of the password only the line break shows.
    QVERIFY2(screen.contains("User name: alice\r\nPassword: \r\n"), screen);
    QVERIFY(!screen.contains(CliFixture::password.toUtf8()));
    QVERIFY(QFile::exists(m_fixture.tokenFile()));
}

// Asks the service directly what it says to this password and expects the program to pass on that
// very text, so the wording is not fixed here.
void CliSessionTest::wrongPasswordIsRefusedWithTheServiceMessage() {
    DriveClient client(m_fixture.server().apiRoot(), m_fixture.server().certificatePath());
    const ReplyEnvelope direct = client.call(
        u"checkValid.php"_s, {{u"username"_s, QString::fromLatin1("alice"_ba.toBase64())},
                              {u"password"_s, QString::fromLatin1("not it"_ba.toBase64())}});
    QVERIFY(direct.readable);
    // With an empty message the comparison below would accept a program that passes nothing on.
    QVERIFY(!direct.errMsg().isEmpty());

    const CliRun login =
        m_fixture.run({u"login"_s, CliFixture::user, u"--password-stdin"_s}, "not it\n");
    QCOMPARE(login.exitCode, 1);
    QCOMPARE(login.errText(), u"quorvel-cli: "_s + direct.errMsg() + u'\n');
    QVERIFY(login.out.isEmpty());
    QVERIFY(!login.err.contains("not it"));
    QVERIFY(!QFile::exists(m_fixture.tokenFile()));
}

void CliSessionTest::passwordNeverComesFromAnArgument_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");

    // The runs have no controlling terminal, so there is nowhere to prompt.
    QTest::addRow("password as an argument")
        << QStringList{u"login"_s, CliFixture::user, CliFixture::password} << QByteArray();
    // Standard input holds the right password, but without --password-stdin it may not be taken
    // for one.
    QTest::addRow("no terminal to prompt on")
        << QStringList{u"login"_s, CliFixture::user} << (CliFixture::password.toUtf8() + '\n');
    QTest::addRow("no user name and no terminal") << QStringList{u"login"_s} << QByteArray();
    // With --password-stdin the user name has to be an argument; two lines are not split into name
    // and password.
    QTest::addRow("user name and password both on standard input")
        << QStringList{u"login"_s, u"--password-stdin"_s}
        << ("alice\n" + CliFixture::password.toUtf8() + '\n');
    QTest::addRow("standard input empty")
        << QStringList{u"login"_s, CliFixture::user, u"--password-stdin"_s} << QByteArray();
}

void CliSessionTest::passwordNeverComesFromAnArgument() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    const CliRun login = m_fixture.run(arguments, input);
    QCOMPARE(login.exitCode, 2);
    QVERIFY(!login.err.isEmpty());
    // For the first row this means that the complaint about the extra argument may not quote it.
    QVERIFY(!login.err.contains(CliFixture::password.toUtf8()));
    QVERIFY(!QFile::exists(m_fixture.tokenFile()));
}

void CliSessionTest::usageErrorsSendNothing_data() {
    QTest::addColumn<QStringList>("arguments");

    QTest::addRow("no command") << QStringList{};
    QTest::addRow("unknown command") << QStringList{u"frobnicate"_s};
    QTest::addRow("unknown option") << QStringList{u"ls"_s, u"--frob"_s};
    QTest::addRow("ls with two folders") << QStringList{u"ls"_s, u"a"_s, u"b"_s};
    // These commands need at least one argument, so the bare command has to be turned down before
    // a request is made.
    for (const QString &command : {u"mkdir"_s, u"rm"_s, u"share"_s, u"unshare"_s, u"link"_s,
                                   u"get"_s, u"put"_s, u"get-shared"_s})
        QTest::addRow("%s without its argument", qPrintable(command)) << QStringList{command};
    QTest::addRow("mv without the new name") << QStringList{u"mv"_s, u"a"_s};
    // An empty argument is passed on as such, which is a different case from the missing one
    // above.
    QTest::addRow("mv to an empty name") << QStringList{u"mv"_s, u"a"_s, QString()};
    QTest::addRow("rm of the root") << QStringList{u"rm"_s, u"/"_s};
    QTest::addRow("put of a missing local file") << QStringList{u"put"_s, u"no such file"_s};
    // Neither https nor http: the row can never send anything off this machine.
    QTest::addRow("api root of another scheme")
        << QStringList{u"--api-root"_s, u"ftp://127.0.0.1/api/"_s, u"ls"_s};
    // This row and the next use the form with an equals sign, after the command, while the row
    // above separates option and value and puts them first.
    QTest::addRow("share link root not absolute")
        << QStringList{u"ls"_s, u"--share-link-root=s/"_s};
    QTest::addRow("negative scrambling offset") << QStringList{u"ls"_s, u"--scramble-offset=-1"_s};
    QTest::addRow("missing certificate file")
        << QStringList{u"ls"_s, u"--ca-cert"_s, u"/nonexistent/ca.pem"_s};
}

void CliSessionTest::usageErrorsSendNothing() {
    QFETCH(QStringList, arguments);
    // The session gives the run what it needs to send requests, and the sign-in leaves the
    // checkValid.php line that the log is compared with below.
    QVERIFY(m_fixture.signIn());
    const CliRun run = m_fixture.run(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(!run.err.isEmpty());
    QVERIFY(run.out.isEmpty());
    // The service logs each request after answering it, so a marker request sent now is
    // logged after anything the run sent: the sign-in must be the last line before it.
    const qsizetype markers = m_fixture.server().log().count("renewToken.php");
    // Markers of earlier rows are still in the log, hence the count taken before and the wait for
    // exactly one more. The wait is needed because the line may be written after the reply has
    // arrived.
    DriveClient(m_fixture.server().apiRoot(), m_fixture.server().certificatePath())
        .call(u"renewToken.php"_s, {});
    QTRY_COMPARE(m_fixture.server().log().count("renewToken.php"), markers + 1);
    // trimmed() drops the final line break, which would otherwise add an empty last entry. The
    // last line is then the marker, and anything the run had sent would stand between it and the
    // sign-in.
    const QList<QByteArray> lines = m_fixture.server().log().trimmed().split('\n');
    QVERIFY(lines.size() >= 2);
    QVERIFY2(lines.at(lines.size() - 2).contains("checkValid.php"), lines.at(lines.size() - 2));
}

void CliSessionTest::everyCommandHasHelp_data() {
    QTest::addColumn<QString>("command");
    for (const QString &command :
         {u"login"_s, u"logout"_s, u"whoami"_s, u"ls"_s, u"tree"_s, u"mkdir"_s, u"mv"_s, u"rm"_s,
          u"share"_s, u"unshare"_s, u"link"_s, u"get"_s, u"put"_s, u"get-shared"_s})
        QTest::addRow("%s", qPrintable(command)) << command;
}

void CliSessionTest::everyCommandHasHelp() {
    QFETCH(QString, command);
    // init() has removed the token file, so help has to work without a session.
    const CliRun help = m_fixture.run({command, u"--help"_s});
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(help.outText().startsWith(u"Usage: quorvel-cli "_s + command + u" [options]"_s),
             help.out);
    QVERIFY(help.outText().contains(u"--ca-cert"_s));

    const CliRun overview = m_fixture.run({u"--help"_s});
    QCOMPARE(overview.exitCode, 0);
    // The line break with two spaces before and the blank after match the command's own entry:
    // "get" is not satisfied by the line for get-shared.
    QVERIFY(overview.outText().contains(u"\n  "_s + command + u' '));
}

void CliSessionTest::settingsComeFromTheCommandLineFirst_data() {
    QTest::addColumn<bool>("settingsBeforeCommand");
    QTest::addColumn<QString>("certificateOption");
    // Together the two rows cover both places for the settings and both spellings of the
    // certificate option.
    QTest::addRow("before the command, --ca-cert") << true << u"--ca-cert"_s;
    QTest::addRow("after the command, --ca-certificates") << false << u"--ca-certificates"_s;
}

void CliSessionTest::settingsComeFromTheCommandLineFirst() {
    QFETCH(bool, settingsBeforeCommand);
    QFETCH(QString, certificateOption);
    QVERIFY(m_fixture.signIn());
    // The environment names a service that is not there and no certificate.
    QProcessEnvironment environment = m_fixture.environment();
    // If the environment won over the command line, the run would try this address and fail to
    // connect.
    environment.insert(u"QUORVEL_API_ROOT"_s, u"https://127.0.0.1:9/api/"_s);
    environment.remove(u"QUORVEL_CA_CERTIFICATES"_s);
    // One option has its value as a separate argument and the other behind an equals sign, so both
    // forms are covered.
    const QStringList settings{u"--api-root"_s, m_fixture.server().apiRoot().toString(),
                               certificateOption + u'=' + m_fixture.server().certificatePath()};
    const QStringList arguments = settingsBeforeCommand ? settings + QStringList{u"whoami"_s}
                                                        : QStringList{u"whoami"_s} + settings;

    const CliRun whoami = m_fixture.runWith(environment, arguments);
    QCOMPARE(whoami.exitCode, 0);
    QVERIFY(whoami.outText().startsWith(u"Signed in."_s));
}

void CliSessionTest::commandsNeedASession_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("ls") << QStringList{u"ls"_s};
    QTest::addRow("tree") << QStringList{u"tree"_s};
    QTest::addRow("mkdir") << QStringList{u"mkdir"_s, u"x"_s};
    QTest::addRow("get") << QStringList{u"get"_s, u"x"_s};
    QTest::addRow("share") << QStringList{u"share"_s, u"x"_s};
}

// Does not sign in, and init() has removed the token file. The message has to name the command
// that helps.
void CliSessionTest::commandsNeedASession() {
    QFETCH(QStringList, arguments);
    const CliRun run = m_fixture.run(arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errText().contains(u"quorvel-cli login"_s), run.err);
}

void CliSessionTest::serverDownIsATransportFailure_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addRow("login") << QStringList{u"login"_s, CliFixture::user, u"--password-stdin"_s}
                           << (CliFixture::password.toUtf8() + '\n');
    QTest::addRow("whoami") << QStringList{u"whoami"_s} << QByteArray();
    QTest::addRow("ls") << QStringList{u"ls"_s, u"--json"_s} << QByteArray();
    QTest::addRow("mkdir") << QStringList{u"mkdir"_s, u"x"_s} << QByteArray();
    QTest::addRow("link") << QStringList{u"link"_s, u"x"_s} << QByteArray();
    // The fixed target name lets the test look for a file left behind by the failed download.
    QTest::addRow("get") << QStringList{u"get"_s, u"x"_s, u"got"_s} << QByteArray();
    QTest::addRow("get-shared") << QStringList{u"get-shared"_s, u"abc"_s, u"got"_s} << QByteArray();
}

void CliSessionTest::serverDownIsATransportFailure() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    // Signs in at the service that is running. Without a session the commands would end with 1, as
    // in commandsNeedASession(), and not with the connection failure wanted here.
    QVERIFY(m_fixture.signIn());
    QProcessEnvironment environment = m_fixture.environment();
    environment.insert(u"QUORVEL_API_ROOT"_s, m_goneApiRoot);
    const CliRun run = m_fixture.runWith(environment, arguments, input);
    QCOMPARE(run.exitCode, 3);
    QVERIFY(!run.err.isEmpty());
    QVERIFY(!QFile::exists(m_fixture.workPath() + u"/got"_s));
}

// The service is up and the password is right; only the certificate to check it against is taken
// away, so that alone must make the login fail and leave no session.
void CliSessionTest::untrustedCertificateIsATransportFailure() {
    QProcessEnvironment environment = m_fixture.environment();
    environment.remove(u"QUORVEL_CA_CERTIFICATES"_s);
    const CliRun login =
        m_fixture.runWith(environment, {u"login"_s, CliFixture::user, u"--password-stdin"_s},
                          CliFixture::password.toUtf8() + '\n');
    QCOMPARE(login.exitCode, 3);
    QVERIFY(!QFile::exists(m_fixture.tokenFile()));
}

void CliSessionTest::sessionLostByTheServiceIsRefused() {
    QVERIFY(m_fixture.signIn());
    // The service forgets every session: restarted without its saved sessions.
    m_fixture.server().stop();
    // The removal has to succeed: with the file still there, the restarted service could accept
    // the old token and the test would not cover its case.
    QVERIFY(QFile::remove(m_fixture.server().statePath() + u"/sessions"_s));
    QVERIFY2(m_fixture.server().start(), qPrintable(m_fixture.server().lastError()));
    // The program still has its token file, so this time it is the service that does not know the
    // session.
    const CliRun whoami = m_fixture.run({u"whoami"_s});
    QCOMPARE(whoami.exitCode, 1);
    QVERIFY(whoami.outText().startsWith(u"Not signed in"_s));
    QVERIFY(!whoami.err.isEmpty());

    const CliRun list = m_fixture.run({u"ls"_s});
    // 1 and not 3: the service was reached and gave a readable refusal.
    QCOMPARE(list.exitCode, 1);
}

QTEST_GUILESS_MAIN(CliSessionTest)
#include "tst_cli_session.moc"

// SPDX-License-Identifier: Apache-2.0
#include "CliFixture.h"

#include <QDir>
#include <QProcess>

#include <unistd.h>

using namespace Qt::StringLiterals;

// The fixture gives CLI tests a service of their own and a temporary home, so runs do not depend
// on the developer's settings. start() has to succeed first, because environment() takes the
// address and certificate from the server. run() adds that environment and calls runWith(), which
// starts the process through launch(), feeds its input and collects the result. The session is
// kept in a file under the home, so one signIn() serves the later runs of the same fixture.
const QString CliFixture::user = u"alice"_s;
// Non-ASCII and a space: the service must receive the UTF-8 bytes, base64-encoded.
const QString CliFixture::password = u"correct horse é 電池"_s;

CliFixture::CliFixture() {
    // Every launched process has this as its working directory, so it has to exist before the
    // first run.
    QDir(m_home.path()).mkpath(u"work"_s);
}

QString CliFixture::binary() {
    return QStringLiteral(QUORVEL_CLI_BINARY);
}

bool CliFixture::start() {
    if (!m_home.isValid()) {
        m_error = u"no temporary folder"_s;
        return false;
    }
    if (!m_server.addUser(user, password)) {
        m_error = u"adduser failed"_s;
        return false;
    }
    if (!m_server.start()) {
        m_error = m_server.lastError();
        return false;
    }
    return true;
}

QString CliFixture::tokenFile() const {
    // This must match the XDG_CONFIG_HOME that environment() sets, which is the config folder
    // under the home.
    return m_home.path() + u"/config/quorvel/session-token"_s;
}

QString CliFixture::drivePath(const QString &path) const {
    const QString root = m_server.rootPath() + u'/' + user;
    // An empty path gives the user's root without a trailing slash.
    return path.isEmpty() ? root : root + u'/' + path;
}

QString CliFixture::shareLinkRoot() const {
    // The leading slash makes this replace the whole path of the API root and keep only its
    // scheme, host and port.
    return m_server.apiRoot().resolved(QUrl(u"/s/"_s)).toString();
}

QProcessEnvironment CliFixture::environment() const {
    // The environment starts empty and takes over only the four variables below, so nothing else
    // set in the developer's shell can change a result.
    QProcessEnvironment environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &name :
         {u"PATH"_s, u"LD_LIBRARY_PATH"_s, u"ASAN_OPTIONS"_s, u"UBSAN_OPTIONS"_s}) {
        // A variable that is not set stays unset, which a program can tell from an empty one.
        if (system.contains(name))
            environment.insert(name, system.value(name));
    }
    environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    environment.insert(u"HOME"_s, m_home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, m_home.path() + u"/config"_s);
    environment.insert(u"XDG_DATA_HOME"_s, m_home.path() + u"/data"_s);
    environment.insert(u"QUORVEL_TOKEN_STORE"_s, u"file"_s);
    environment.insert(u"QUORVEL_API_ROOT"_s, m_server.apiRoot().toString());
    environment.insert(u"QUORVEL_CA_CERTIFICATES"_s, m_server.certificatePath());
    environment.insert(u"QUORVEL_SHARE_LINK_ROOT"_s, shareLinkRoot());
    return environment;
}

CliRun CliFixture::run(const QStringList &arguments, const QByteArray &input) const {
    return runWith(environment(), arguments, input);
}

std::unique_ptr<QProcess> CliFixture::launch(const QProcessEnvironment &environment,
                                             const QStringList &arguments,
                                             const std::function<void()> &childSetUp) const {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(workPath());
    // A session of its own: without a controlling terminal, a prompt can never reach the
    // developer's terminal and wait there.
    process->setChildProcessModifier([childSetUp] {
        ::setsid();
        // This runs in the child between fork and exec, so the function passed in may make only
        // async-signal-safe calls. It runs after setsid(), already inside the new session.
        if (childSetUp)
            childSetUp();
    });
    process->start(binary(), arguments);
    return process;
}

CliRun CliFixture::runWith(const QProcessEnvironment &environment, const QStringList &arguments,
                           const QByteArray &input, const std::function<void()> &childSetUp) const {
    const std::unique_ptr<QProcess> process = launch(environment, arguments, childSetUp);
    CliRun result;
    // Early returns leave the exit code at -1, with no output.
    if (!process->waitForStarted(10000))
        return result;
    process->write(input);
    // Pending input is still written before the channel closes; the end of input then stops a
    // command that reads to the end from waiting.
    process->closeWriteChannel();
    if (!process->waitForFinished(20000)) {
        process->kill();
        // The second wait collects the killed process before its QProcess is destroyed.
        process->waitForFinished();
        return result;
    }
    // A crash also gives -1, but whatever it printed is still collected below.
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    result.out = process->readAllStandardOutput();
    result.err = process->readAllStandardError();
    return result;
}

bool CliFixture::signIn() const {
    // The password goes through standard input as UTF-8 with a newline to end it, and so stays out
    // of the argument list.
    const CliRun login = run({u"login"_s, user, u"--password-stdin"_s}, password.toUtf8() + '\n');
    // A sign-in that fails under load says why, so the row that needed it can be read.
    if (login.exitCode != 0)
        qWarning("login exited %d: %s", login.exitCode, login.err.constData());
    return login.exitCode == 0;
}

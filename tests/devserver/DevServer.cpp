// SPDX-License-Identifier: Apache-2.0
#include "DevServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

// Runs the service's program as a child process in a folder of its own and tells tests where to
// reach it. Users are added by separate short runs of the same program; start() then launches the
// long-lived one and waits for its first output line, which holds the API root. Standard error and
// output collect in m_log and m_output, which stay readable after stop(). Each start() stops the
// previous process first, while the folders remain, so a restarted service finds its earlier
// state.
DevServer::DevServer() {
    QDir(m_base.path()).mkpath(u"drives"_s);
    QDir(m_base.path()).mkpath(u"outside"_s);
}

DevServer::~DevServer() {
    stop();
}

QString DevServer::binary() {
    return QStringLiteral(QUORVEL_DEVSERVER_BINARY);
}

DevServer::Run DevServer::run(const QStringList &arguments, const QByteArray &input,
                              int timeoutMs) {
    QProcess process;
    process.start(binary(), arguments);
    Run result;
    if (!process.waitForStarted(timeoutMs))
        return result;
    process.write(input);
    // Closing the channel gives the program an end of input; without it, one that reads to the end
    // would wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // After a crash exitCode() has no meaning, so -1 is reported, which cannot be mistaken for
    // success.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

bool DevServer::addUser(const QString &name, const QString &password) {
    const Run added = run(
        {u"adduser"_s, u"--users"_s, usersFile(), u"--password-stdin"_s, u"--fast-hash"_s, name},
        password.toUtf8() + '\n');
    return added.exitCode == 0;
}

bool DevServer::start(const QStringList &extra) {
    // stop() appends the old process's last output to m_output, so the clearing has to come after
    // it. m_log is not cleared and spans restarts.
    stop();
    m_output.clear();
    m_listeningLine.clear();
    m_process = std::make_unique<QProcess>();
    // Drained whenever an event loop runs, so the service never blocks on a full pipe.
    QObject::connect(m_process.get(), &QProcess::readyReadStandardError, m_process.get(),
                     [this] { m_log += m_process->readAllStandardError(); });
    // Port 0 lets the system choose a free port, so suites can run side by side; the listening
    // line is the only place the chosen port is learned.
    m_process->start(binary(), QStringList{u"--root"_s, rootPath(), u"--state"_s, statePath(),
                                           u"--port"_s, u"0"_s, u"--fast-hash"_s} +
                                   extra);
    if (!m_process->waitForStarted(10000)) {
        m_error = u"the service did not start"_s;
        return false;
    }
    const QDeadlineTimer deadline(20000);
    // Waits in steps of 100 ms for up to 20 s, so a service that exits early is noticed at once.
    // The line may arrive in pieces, which m_output joins.
    while (!m_output.contains('\n')) {
        if (deadline.hasExpired() || m_process->state() != QProcess::Running) {
            m_process->waitForFinished(1000);
            m_log += m_process->readAllStandardError();
            m_error = u"no listening line; stderr: "_s + QString::fromUtf8(m_log);
            return false;
        }
        m_process->waitForReadyRead(100);
        m_output += m_process->readAllStandardOutput();
    }
    m_listeningLine = m_output.left(m_output.indexOf('\n'));
    // Only the first line is matched, and the whole of it: the address may hold no space and must
    // end in /api/. The captured part becomes the API root.
    static const QRegularExpression form(u"^listening on (https?://[^ ]+/api/)$"_s);
    const auto match = form.match(QString::fromUtf8(m_listeningLine));
    if (!match.hasMatch()) {
        m_error = u"unexpected first line: "_s + QString::fromUtf8(m_listeningLine);
        return false;
    }
    m_apiRoot = QUrl(match.captured(1));
    return true;
}

void DevServer::stop() {
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // A polite request comes first, so the service can shut down in order; it is killed only
        // after five seconds.
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    // What is left in the pipes has to be fetched before the reset, which destroys the process
    // object and its buffers.
    m_log += m_process->readAllStandardError();
    m_output += m_process->readAllStandardOutput();
    m_process.reset();
    // In sanitizer builds the service reports its own faults only on its stderr; surface them.
    if (m_log.contains("AddressSanitizer") || m_log.contains("runtime error:"))
        qCritical("quorvel-devserver reported: %s", m_log.constData());
}

bool DevServer::isRunning() const {
    return m_process && m_process->state() == QProcess::Running;
}

QByteArray DevServer::log() {
    // Picks up what has arrived since the last read, because the handler set in start() runs only
    // when signals are processed.
    if (m_process)
        m_log += m_process->readAllStandardError();
    return m_log;
}

QByteArray DevServer::output() {
    if (m_process)
        m_output += m_process->readAllStandardOutput();
    return m_output;
}

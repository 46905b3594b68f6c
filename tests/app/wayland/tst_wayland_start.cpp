// SPDX-License-Identifier: Apache-2.0
// The application on Wayland: a headless Weston as the compositor, the real application signed in
// from an earlier run's token, listing its drive from the real service.
//
// Weston's headless back end offers no seat (no pointer, no keyboard), so nobody can type into
// the login screen there: the session comes from the token store, as after an earlier sign-in.
// Qt 6.4's Wayland client also dereferences the missing seat when a text field asks for its
// input method; QT_IM_MODULE=none keeps it from asking.
#include "DevServer.h"
#include "DriveClient.h"
#include "session/FileTokenStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace quorvel;
using namespace Qt::StringLiterals;

class WaylandStartTest : public QObject {
    Q_OBJECT

    DevServer m_server;
    QTemporaryDir m_home;
    QProcess m_weston;
    QProcess m_app;

    QString runtimeDir() const { return m_home.filePath(u"runtime"_s); }

    int requestsFor(const QByteArray &path) { return int(m_server.log().count(" " + path + " ")); }

private slots:
    void initTestCase() {
        const QString weston = QStandardPaths::findExecutable(u"weston"_s);
        if (weston.isEmpty())
            QSKIP("No weston on this machine (Debian package weston)");
        QVERIFY(QDir().mkpath(runtimeDir()));
        QCOMPARE(::chmod(QFile::encodeName(runtimeDir()).constData(), 0700), 0);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir());
        environment.remove(u"DISPLAY"_s);
        m_weston.setProcessEnvironment(environment);
        m_weston.setProcessChannelMode(QProcess::MergedChannels);
        m_weston.start(weston, {u"--backend=headless-backend.so"_s, u"--socket=quorvel-test"_s,
                                u"--width=1280"_s, u"--height=800"_s, u"--idle-time=0"_s});
        QVERIFY(m_weston.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(runtimeDir() + u"/quorvel-test"_s), 10000);
    }

    void startsSignedInAndListsTheDrive() {
        QVERIFY(m_server.addUser(u"wayland"_s, u"wayland-password"_s));
        QVERIFY2(m_server.start(), qPrintable(m_server.lastError()));
        DriveClient client(m_server.apiRoot(), m_server.certificatePath());
        const QString token = client.login(u"wayland"_s, u"wayland-password"_s);
        QVERIFY(!token.isEmpty());
        const QString config = m_home.filePath(u"config"_s);
        QVERIFY(FileTokenStore(config + u"/quorvel/session-token"_s).writeNow(token).hasValue());
        const int listingsBefore = requestsFor("/api/viewAll.php");

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir());
        environment.insert(u"WAYLAND_DISPLAY"_s, u"quorvel-test"_s);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
        environment.insert(u"QT_IM_MODULE"_s, u"none"_s);
        environment.remove(u"DISPLAY"_s);
        environment.insert(u"XDG_CONFIG_HOME"_s, config);
        environment.insert(u"QUORVEL_TOKEN_STORE"_s, u"file"_s);
        environment.insert(u"QUORVEL_INSTANCE_SOCKET"_s, m_home.filePath(u"instance"_s));
        m_app.setProcessEnvironment(environment);
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_app.start(QString::fromUtf8(QUORVEL_APP_BINARY),
                    {u"--api-root"_s, m_server.apiRoot().toString(), u"--ca-certificates"_s,
                     m_server.certificatePath()});
        QVERIFY(m_app.waitForStarted(10000));

        // The main window lists the root and then loads the folder tree.
        QTRY_VERIFY_WITH_TIMEOUT(requestsFor("/api/viewAll.php") > listingsBefore, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(requestsFor("/api/dirList.php") > 0, 20000);
        // A crash right after the first listings would end the process within this spell.
        QTest::qWait(500);
        QCOMPARE(m_app.state(), QProcess::Running);
    }

    void cleanupTestCase() {
        for (QProcess *process : {&m_app, &m_weston}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
};

QTEST_GUILESS_MAIN(WaylandStartTest)
#include "tst_wayland_start.moc"

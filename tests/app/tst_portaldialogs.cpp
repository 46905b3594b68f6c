// SPDX-License-Identifier: Apache-2.0
// When the file dialogs go through the desktop portal: only where the user chose no platform
// theme and the portal answers on the session bus (a private one, with a stand-in portal).
#include "PortalDialogs.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using quorvel::app::shouldUsePortalDialogs;

class PortalDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void portalThemeOnlyWhereNoneWasChosenAndThePortalAnswers_data() {
        QTest::addColumn<bool>("portalRuns");
        QTest::addColumn<QString>("themeVariable");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("expected");
        const QStringList plain{u"quorvel"_s};
        QTest::addRow("portal answers") << true << QString() << plain << true;
        QTest::addRow("no portal") << false << QString() << plain << false;
        QTest::addRow("the user's QT_QPA_PLATFORMTHEME") << true << u"gtk3"_s << plain << false;
        QTest::addRow("the user's -platformtheme")
            << true << QString() << QStringList{u"quorvel"_s, u"-platformtheme"_s, u"kde"_s}
            << false;
    }
    void portalThemeOnlyWhereNoneWasChosenAndThePortalAnswers() {
        QFETCH(bool, portalRuns);
        QFETCH(QString, themeVariable);
        QFETCH(QStringList, arguments);
        QFETCH(bool, expected);
        if (!QDBusConnection::sessionBus().isConnected() || !QFile::exists(u"/usr/bin/python3"_s))
            QSKIP("Needs a private session bus (dbus-run-session) and Debian's python3-gi");
        QProcess portal;
        if (portalRuns) {
            portal.start(u"/usr/bin/python3"_s, {QStringLiteral(QUORVEL_PORTAL_SCRIPT)});
            QVERIFY(portal.waitForReadyRead(10000));
            QCOMPARE(portal.readLine().trimmed(), "ready");
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"QT_QPA_PLATFORMTHEME"_s);
        if (!themeVariable.isEmpty())
            environment.insert(u"QT_QPA_PLATFORMTHEME"_s, themeVariable);
        QCOMPARE(shouldUsePortalDialogs(arguments, environment), expected);
        if (portalRuns) {
            portal.kill();
            portal.waitForFinished(5000);
        }
    }

    void noBusNoQuestion() {
        QProcessEnvironment environment;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!shouldUsePortalDialogs({u"quorvel"_s}, environment));
        QVERIFY(timer.elapsed() < 500);
    }

    // Without a session bus the X11 autolaunch is turned off; a bus the environment names, by
    // address or by its socket in XDG_RUNTIME_DIR, is left for the tray and the portals to use.
    void autolaunchOffOnlyWithoutABus_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("runtimeDir");
        QTest::addColumn<bool>("busSocket");
        QTest::addColumn<bool>("turnedOff");

        QTest::addRow("address named") << u"unix:path=/tmp/some-bus"_s << false << false << false;
        QTest::addRow("bus socket in the runtime folder") << QString() << true << true << false;
        QTest::addRow("runtime folder without a bus") << QString() << true << false << true;
        QTest::addRow("neither") << QString() << false << false << true;
    }

    void autolaunchOffOnlyWithoutABus() {
        QFETCH(QString, address);
        QFETCH(bool, runtimeDir);
        QFETCH(bool, busSocket);
        QFETCH(bool, turnedOff);

        QTemporaryDir runtime;
        if (busSocket) {
            QFile socket(runtime.filePath(u"bus"_s));
            QVERIFY(socket.open(QIODevice::WriteOnly));
        }
        QProcessEnvironment environment;
        if (!address.isEmpty())
            environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, address);
        if (runtimeDir)
            environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());

        // The process's own variable is what libdbus reads; the test's bus comes back after.
        const QByteArray own = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "untouched");
        quorvel::app::preventBusAutolaunch(environment);
        const QByteArray after = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", own);
        QCOMPARE(after, turnedOff ? QByteArray("disabled:") : QByteArray("untouched"));
    }
};

QTEST_GUILESS_MAIN(PortalDialogsTest)
#include "tst_portaldialogs.moc"

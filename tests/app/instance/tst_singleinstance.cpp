// SPDX-License-Identifier: Apache-2.0
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cstdio>

using namespace Qt::StringLiterals;
using quorvel::app::SingleInstance;

namespace {

// This program run as one launch of the application:
//   tst_singleinstance --launch <socket> <timeout ms> [arguments...]
// It prints "secondary" and exits 0 when a running one took the arguments; prints "primary" and
// runs until it is killed when it became the running one; exits 3 with the reason otherwise.
int runLaunch(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const QStringList all = QCoreApplication::arguments();
    SingleInstance instance(all.at(2));
    switch (instance.claim(all.mid(4), all.at(3).toInt())) {
    case SingleInstance::Role::Secondary:
        std::puts("secondary");
        return 0;
    case SingleInstance::Role::Failed:
        std::fprintf(stderr, "%s\n", qPrintable(instance.errorString()));
        return 3;
    case SingleInstance::Role::Primary:
        std::puts("primary");
        std::fflush(stdout);
        return application.exec();
    }
    return 4;
}

// The process has ended, now or within a few seconds. (waitForFinished() is false for one
// that ended while an event loop ran.)
bool ended(QProcess &process) {
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(10000);
    return process.state() == QProcess::NotRunning;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString socketPath() const { return m_dir.filePath(u"quorvel-instance"_s); }

    // Another launch as its own process.
    std::unique_ptr<QProcess> launch(const QStringList &arguments, int timeoutMs = 5000) {
        auto process = std::make_unique<QProcess>();
        process->start(QCoreApplication::applicationFilePath(),
                       QStringList{u"--launch"_s, socketPath(), QString::number(timeoutMs)} +
                           arguments);
        return process;
    }

private slots:
    void laterLaunchHandsOverItsArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addRow("none") << QStringList{};
        QTest::addRow("options") << QStringList{u"--api-root"_s, u"https://127.0.0.1/api/"_s};
        // The message is one line: a line break inside an argument must not cut it.
        QTest::addRow("line break, quotes, non-ASCII")
            << QStringList{u"two\nlines"_s, u"\"quoted\" \\ back"_s, u"Grüße 写真 😀"_s};
    }
    void laterLaunchHandsOverItsArguments() {
        QFETCH(QStringList, arguments);
        SingleInstance running(socketPath());
        QCOMPARE(running.claim({u"quorvel"_s}), SingleInstance::Role::Primary);
        QSignalSpy handedOver(&running, &SingleInstance::anotherLaunch);

        auto later = launch(arguments);
        QTRY_COMPARE_WITH_TIMEOUT(handedOver.size(), 1, 10000);
        QVERIFY(ended(*later));
        QCOMPARE(later->exitCode(), 0);
        QCOMPARE(later->readAllStandardOutput().trimmed(), "secondary");
        QCOMPARE(handedOver.first().first().toStringList(), arguments);
    }

    void socketOpensToItsUserAlone() {
        SingleInstance running(socketPath());
        QCOMPARE(running.claim({}), SingleInstance::Role::Primary);
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(socketPath()).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(info.st_mode & 077, 0u);
    }

    void socketGoesWithTheRunningOne() {
        {
            SingleInstance running(socketPath());
            QCOMPARE(running.claim({}), SingleInstance::Role::Primary);
            QVERIFY(QFileInfo::exists(socketPath()));
        }
        QVERIFY(!QFileInfo::exists(socketPath()));
    }

    void socketLeftByACrashIsTakenOver() {
        auto crashing = launch({});
        QVERIFY(crashing->waitForReadyRead(10000));
        QCOMPARE(crashing->readLine().trimmed(), "primary");
        crashing->kill(); // SIGKILL: nothing of the run gets to clean up.
        QVERIFY(crashing->waitForFinished(10000));
        QVERIFY2(QFileInfo::exists(socketPath()), "the crash should leave its socket behind");

        SingleInstance next(socketPath());
        QCOMPARE(next.claim({}), SingleInstance::Role::Primary);
        QSignalSpy handedOver(&next, &SingleInstance::anotherLaunch);
        auto later = launch({u"after the crash"_s});
        QTRY_COMPARE_WITH_TIMEOUT(handedOver.size(), 1, 10000);
        QCOMPARE(handedOver.first().first().toStringList(), QStringList{u"after the crash"_s});
        QVERIFY(ended(*later));
        QCOMPARE(later->exitCode(), 0);
    }

    void launchesAtOnceMakeOneRunningInstance() {
        std::vector<std::unique_ptr<QProcess>> launches;
        for (int i = 0; i < 4; ++i)
            launches.push_back(launch({QString::number(i)}));
        int primaries = 0;
        int secondaries = 0;
        for (auto &process : launches) {
            // A secondary ends by itself; the primary prints and waits to be killed.
            QTRY_VERIFY_WITH_TIMEOUT(
                process->state() == QProcess::NotRunning || process->canReadLine(), 10000);
            const QByteArray said = process->readLine().trimmed();
            primaries += said == "primary";
            secondaries += said == "secondary";
        }
        for (auto &process : launches) {
            process->kill();
            process->waitForFinished(5000);
        }
        QCOMPARE(primaries, 1);
        QCOMPARE(secondaries, 3);
    }

    void strangerOnTheSocketIsDroppedAndLaunchesStillArrive() {
        SingleInstance running(socketPath());
        QCOMPARE(running.claim({}), SingleInstance::Role::Primary);
        QSignalSpy handedOver(&running, &SingleInstance::anotherLaunch);

        QLocalSocket stranger;
        stranger.connectToServer(socketPath());
        QVERIFY(stranger.waitForConnected(5000));
        stranger.write("{\"launch\": 1, \"arguments\": [1, 2]}\n");
        QTRY_COMPARE(stranger.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(handedOver.size(), 0);

        auto later = launch({u"real"_s});
        QTRY_COMPARE_WITH_TIMEOUT(handedOver.size(), 1, 10000);
        QCOMPARE(handedOver.first().first().toStringList(), QStringList{u"real"_s});
    }

    void runningOneThatDoesNotAnswerFailsTheLaunch() {
        // Someone listens but never takes the arguments: the launch must neither hang nor start
        // a second running instance beside it.
        QLocalServer mute;
        QVERIFY(mute.listen(socketPath()));
        auto later = launch({}, 500);
        QVERIFY(later->waitForStarted(5000));
        QTRY_COMPARE_WITH_TIMEOUT(later->state(), QProcess::NotRunning, 10000);
        QCOMPARE(later->exitCode(), 3);
        QVERIFY(later->readAllStandardError().contains("did not answer"));
    }

    void cleanup() { QLocalServer::removeServer(socketPath()); }
};

int main(int argc, char **argv) {
    if (argc >= 4 && qstrcmp(argv[1], "--launch") == 0)
        return runLaunch(argc, argv);
    QCoreApplication application(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"

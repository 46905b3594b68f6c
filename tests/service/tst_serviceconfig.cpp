// SPDX-License-Identifier: Apache-2.0
#include "service/ServiceConfig.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "TestServer.h"

using namespace quorvel;
using namespace Qt::StringLiterals;

// Checks how ServiceConfig::load builds one configuration from several layers and when it refuses
// to. Command-line arguments win over the environment, the environment over the settings file, and
// a user's file over the installation's, each key on its own. A bad value gives an error text in
// place of a configuration. The tests pass their own environment object and either name a file or
// redirect the XDG folders, so settings on the machine running them do not leak in. The rule for
// acceptable service addresses is also tested directly.
class ServiceConfigTest : public QObject {
    Q_OBJECT

private slots:
    void precedence() {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"quorvel.conf"_s);
        {
            // The inner scope matters: QSettings writes its values out when destroyed, so the file
            // is complete before load() reads it.
            QSettings settings(file, QSettings::IniFormat);
            settings.setValue(u"service/apiRoot"_s, u"https://file.example/api/"_s);
            settings.setValue(u"service/scrambleOffset"_s, 7);
            settings.setValue(u"service/shareLinkRoot"_s, u"https://file.example/s/"_s);
        }
        // A default-constructed QProcessEnvironment is empty; it does not copy the variables of
        // the running process.
        QProcessEnvironment environment;
        auto fromFile = ServiceConfig::load({}, environment, file);
        QVERIFY(fromFile);
        QCOMPARE(fromFile->apiRoot, u"https://file.example/api/"_s);
        QCOMPARE(fromFile->scrambleOffset, 7);

        environment.insert(u"QUORVEL_API_ROOT"_s, u"https://env.example/api/"_s);
        auto fromEnvironment = ServiceConfig::load({}, environment, file);
        QCOMPARE(fromEnvironment->apiRoot, u"https://env.example/api/"_s);
        // The environment does not name this key, so the file's value shows through. A higher
        // layer replaces single keys, not the whole layer below.
        QCOMPARE(fromEnvironment->shareLinkRoot, u"https://file.example/s/"_s);

        // Covers both spellings of an option, with the value as the next argument and after an
        // equals sign. The first element stands for the program name.
        auto fromArguments =
            ServiceConfig::load({u"quorvel"_s, u"--api-root"_s, u"https://cli.example/api/"_s,
                                 u"--scramble-offset=0"_s},
                                environment, file);
        QVERIFY(fromArguments);
        QCOMPARE(fromArguments->apiRoot, u"https://cli.example/api/"_s);
        // Zero is a real offset, not a sign of "not set": given explicitly, it must replace the
        // file's 7.
        QCOMPARE(fromArguments->scrambleOffset, 0);
    }

    // The installation's /etc/xdg file holds what the package or the administrator set; a user's
    // own file names only what differs, and the rest still comes from the installation.
    void userFileWinsKeyByKeyOverInstallationFile() {
        QTemporaryDir home;
        QTemporaryDir system;
        // Writes a settings file at quorvel/quorvel.conf below the given folder, where the lookup
        // expects it. The QSettings object ends with the lambda, which puts the values on disk
        // before load() runs.
        const auto write = [](const QString &folder, const QVariantMap &values) {
            QDir().mkpath(folder + u"/quorvel"_s);
            QSettings settings(folder + u"/quorvel/quorvel.conf"_s, QSettings::IniFormat);
            for (auto it = values.begin(); it != values.end(); ++it)
                settings.setValue(it.key(), it.value());
        };
        write(system.path(), {{u"service/apiRoot"_s, u"https://site.example/api/"_s},
                              {u"service/shareLinkRoot"_s, u"https://site.example/s/"_s},
                              {u"service/scrambleOffset"_s, 5}});
        // Only apiRoot is set here, so the share link root and the offset of 5 must come from the
        // installation's file.
        write(home.path(), {{u"service/apiRoot"_s, u"https://mine.example/api/"_s}});
        const QByteArray oldHome = qgetenv("XDG_CONFIG_HOME");
        const QByteArray oldDirs = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", system.path().toLocal8Bit());
        // With no file argument, load() finds the files through the XDG variables of the process
        // itself, which is why they are changed with qputenv and not in the environment object.
        const auto config = ServiceConfig::load({}, QProcessEnvironment());
        // Put back before the checks, because a failing QVERIFY2 leaves the function at once and
        // later tests would then see folders that no longer exist.
        qputenv("XDG_CONFIG_HOME", oldHome);
        qputenv("XDG_CONFIG_DIRS", oldDirs);
        QVERIFY2(config, qPrintable(config ? QString() : config.error()));
        QCOMPARE(config->apiRoot, u"https://mine.example/api/"_s);
        QCOMPARE(config->shareLinkRoot, u"https://site.example/s/"_s);
        QCOMPARE(config->scrambleOffset, 5);
    }

    // The reply cap and the proxy's credentials, from the environment and the command line.
    void networkSettings() {
        QProcessEnvironment environment;
        // A settings file that does not exist is no error; the defaults apply.
        auto defaults = ServiceConfig::load({}, environment, u"/nonexistent.conf"_s);
        QVERIFY(defaults);
        QCOMPARE(defaults->maxReplySize, qint64(256) * 1024 * 1024);
        QVERIFY(defaults->proxyUser.isEmpty());

        environment.insert(u"QUORVEL_PROXY_USER"_s, u"env:pw"_s);
        environment.insert(u"QUORVEL_MAX_REPLY_MB"_s, u"32"_s);
        auto fromEnvironment = ServiceConfig::load({}, environment, u"/nonexistent.conf"_s);
        QVERIFY(fromEnvironment);
        QCOMPARE(fromEnvironment->proxyUser, u"env:pw"_s);
        // The setting counts in units of 1024 * 1024 bytes, so 32 becomes 33554432.
        QCOMPARE(fromEnvironment->maxReplySize, qint64(32) * 1024 * 1024);

        // The environment still holds env:pw, so this also shows the argument winning. The second
        // colon belongs to the value, which must arrive whole.
        auto fromArguments =
            ServiceConfig::load({u"quorvel-cli"_s, u"--proxy-user"_s, u"ann:a:b"_s}, environment,
                                u"/nonexistent.conf"_s);
        QVERIFY(fromArguments);
        QCOMPARE(fromArguments->proxyUser, u"ann:a:b"_s);
    }

    void refusals_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addRow("plain http elsewhere")
            << QStringList{u"--api-root=http://example.com/api/"_s};
        // A private address gets no exception: plain http is accepted for loopback only.
        QTest::addRow("private network http") << QStringList{u"--api-root=http://10.0.0.1/api/"_s};
        QTest::addRow("not a URL") << QStringList{u"--api-root=::"_s};
        QTest::addRow("negative offset") << QStringList{u"--scramble-offset=-1"_s};
        QTest::addRow("offset not a number") << QStringList{u"--scramble-offset=three"_s};
        // A named certificate file that cannot be read stops the load instead of being passed
        // over.
        QTest::addRow("missing CA file") << QStringList{u"--ca-certificates=/nonexistent.pem"_s};
        QTest::addRow("reply cap not a number") << QStringList{u"--max-reply-mb=lots"_s};
        // Zero does not mean "no limit"; it is refused like any other unusable cap.
        QTest::addRow("reply cap zero") << QStringList{u"--max-reply-mb=0"_s};
        // This file exists and can be read but holds no certificate, so the refusal has to come
        // from its content.
        QTest::addRow("CA file without certificates")
            << QStringList{u"--ca-certificates=" QUORVEL_TEST_DATA_DIR "/../CMakeLists.txt"_s};
    }

    void refusals() {
        QFETCH(QStringList, arguments);
        arguments.prepend(u"quorvel"_s);
        // The environment is empty and the file absent, so the single argument of the row is the
        // only possible cause of the refusal.
        const auto config =
            ServiceConfig::load(arguments, QProcessEnvironment(), u"/nonexistent/quorvel.conf"_s);
        QVERIFY(!config);
        QVERIFY(!config.error().isEmpty());
    }

    void allowedServiceUrls_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::addRow("https") << u"https://drive.example.com/api/"_s << true;
        QTest::addRow("http loopback") << u"http://127.0.0.1:8080/api/"_s << true;
        QTest::addRow("http loopback range") << u"http://127.42.0.9/api/"_s << true;
        QTest::addRow("http localhost") << u"http://localhost:1/api/"_s << true;
        QTest::addRow("http ipv6 loopback") << u"http://[::1]:1/api/"_s << true;
        QTest::addRow("http host") << u"http://drive.example.com/api/"_s << false;
        // The host must match as a whole; a name that merely begins with "localhost" can belong to
        // any machine.
        QTest::addRow("http localhost lookalike") << u"http://localhost.example.com/"_s << false;
        QTest::addRow("file") << u"file:///etc/passwd"_s << false;
    }

    void allowedServiceUrls() {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(isAllowedServiceUrl(QUrl(url)), allowed);
    }

    void extraCertificatesLoad() {
        const QString pem = testing::TestServer::caCertificatePath();
        const auto config = ServiceConfig::load({u"quorvel"_s, u"--ca-certificates"_s, pem},
                                                QProcessEnvironment(), u"/nonexistent"_s);
        QVERIFY2(config, config ? "" : qPrintable(config.error()));
        // The count shows that the file's certificate was really parsed, not merely that its path
        // was accepted.
        QCOMPARE(config->extraCaCertificates.size(), 1);
    }
};

QTEST_GUILESS_MAIN(ServiceConfigTest)
#include "tst_serviceconfig.moc"

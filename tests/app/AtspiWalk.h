// SPDX-License-Identifier: Apache-2.0
// The whole accessible tree of this process as a screen reader reads it over AT-SPI: the tests
// run under tests/support/run-with-atspi.sh, which gives them an accessibility bus of their own.
#pragma once

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

namespace quorvel::testing {

// Runs tests/support/atspi_walk.py (`script`) against this process, with the event loop
// answering its calls meanwhile; an empty list, with a warning, when it could not read the tree.
inline QJsonArray atspiWalk(const QString &script) {
    QProcess walker;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"),
                       qEnvironmentVariable("QUORVEL_ATSPI_BUS_ADDRESS"));
    walker.setProcessEnvironment(environment);
    walker.setProgram(QStringLiteral("/usr/bin/python3"));
    walker.setArguments({script, QStringLiteral("--pid"),
                         QString::number(QCoreApplication::applicationPid()),
                         QStringLiteral("--deadline"), QStringLiteral("20")});
    walker.start();
    if (!walker.waitForStarted(5000)) {
        qWarning("cannot start the AT-SPI walker");
        return {};
    }
    const bool done =
        QTest::qWaitFor([&] { return walker.state() == QProcess::NotRunning; }, 120000);
    const QByteArray errors = walker.readAllStandardError();
    if (!done || walker.exitStatus() != QProcess::NormalExit || walker.exitCode() != 0) {
        walker.kill();
        qWarning().noquote() << "AT-SPI walk failed:" << QString::fromUtf8(errors).trimmed();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(walker.readAllStandardOutput(), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning().noquote() << "AT-SPI walk gave no JSON:" << error.errorString();
    return document.array();
}

} // namespace quorvel::testing

// SPDX-License-Identifier: Apache-2.0
// quorvel-cli put - NAME with 1 GiB on standard input, against quorvel-devserver: the peak
// resident size of the CLI while it spools and uploads, and that the drive got every byte.
#include "CliFixture.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The bound is inclusive: a peak of exactly 64.0 exits with 0, anything above it with 1, the same
// code as a run that could not be measured.
constexpr double kGoalMb = 64.0;

int cannotMeasure(const char *why) {
    std::printf("BENCH cli_put_stdin_1g_peak_rss_mb cannot measure: %s\n", why);
    return 1;
}

// VmHWM of a running process, in MB; 0 once it has gone.
double highWaterMb(const QByteArray &pid) {
    QFile status(u"/proc/"_s + QString::fromLatin1(pid) + u"/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The kernel writes the figure in kB after a label and padding: "VmHWM:   51200 kB" is cut to
    // "51200", which gives 50.0.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Hashes the file as a stream, so its 1 GiB is never held in memory, and returns lower-case hex to
// compare with what sha256sum prints.
QByteArray fileDigest(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    CliFixture fixture;
    if (!fixture.start())
        return cannotMeasure(qPrintable(fixture.lastError()));
    if (!fixture.signIn())
        return cannotMeasure("the CLI could not sign in to the devserver");

    // The shell hands over the CLI's process id, and its high-water mark is read until it ends.
    QProcess shell;
    QProcessEnvironment environment = fixture.environment();
    // Both paths reach the script as variables, so it can quote them whatever characters they
    // hold.
    environment.insert(u"CLI"_s, CliFixture::binary());
    environment.insert(u"SUM"_s, fixture.homePath() + u"/sent.sha256"_s);
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(fixture.workPath());
    shell.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // In a background pipeline $! is the last command, here the CLI, so its id is the first line
    // printed and wait makes its exit status the shell's. tee feeds sha256sum the same bytes on
    // the way.
    shell.start(u"bash"_s, {u"-c"_s, u"head -c 1G /dev/urandom | tee >(sha256sum >\"$SUM\") "
                                     "| \"$CLI\" --quiet put - big.bin & echo $!; wait $!"_s});
    if (!shell.waitForReadyRead(10000))
        return cannotMeasure("the shell did not start the CLI");
    const QByteArray pid = shell.readLine().trimmed();
    double peakMb = 0;
    // Each wait times out after 100 ms, which sets the sampling rate. The kernel's mark never
    // falls, so a spike between two samples still shows in the later one.
    while (!shell.waitForFinished(100))
        peakMb = std::max(peakMb, highWaterMb(pid));
    if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        return cannotMeasure("quorvel-cli put failed");
    // Without this check an unread peak of 0 would pass the goal.
    if (peakMb <= 0)
        return cannotMeasure("the CLI's memory could not be read while it ran");

    QFile sent(fixture.homePath() + u"/sent.sha256"_s);
    if (!sent.open(QIODevice::ReadOnly))
        return cannotMeasure("the digest of what was sent is missing");
    // sha256sum prints 64 hex digits and then a file name, which is cut off here.
    const QByteArray sentDigest = sent.readAll().left(64);
    const QString stored = fixture.drivePath(u"big.bin"_s);
    if (QFileInfo(stored).size() != qint64(1) << 30 || fileDigest(stored) != sentDigest) {
        std::printf("BENCH cli_put_stdin_1g_peak_rss_mb cannot measure: the drive's copy differs "
                    "from what was sent\n");
        return 1;
    }
    std::printf("BENCH cli_put_stdin_1g_peak_rss_mb %.1f MB (goal at most %.0f)\n", peakMb,
                kGoalMb);
    return peakMb <= kGoalMb ? 0 : 1;
}

// SPDX-License-Identifier: Apache-2.0
// The completion scripts load in their shells and complete commands, options and drive names.
#include "CliFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

// The tests run real bash, zsh and fish processes that load the script printed by quorvel-cli and
// ask it for completions. initTestCase() starts the service, signs in once and fills the drive,
// and all rows share that state. Each row holds a shell, its arguments and the expected
// candidates; runShell() runs it with the built binary first on the PATH, and the test compares
// what was printed, regardless of order.
class CliCompletionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void scriptLoadsAndCompletes_data();
    void scriptLoadsAndCompletes();
    void unknownShellIsAUsageError();

private:
    // Runs `shell` with `arguments`, quorvel-cli on its PATH and the fixture's settings.
    CliRun runShell(const QString &shell, const QStringList &arguments);

    CliFixture m_fixture;
    // Folder of the built quorvel-cli, set in initTestCase() before any shell runs.
    QString m_bin;
};

void CliCompletionTest::initTestCase() {
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.lastError()));
    QVERIFY(m_fixture.signIn());
    // The expected drive names below depend on exactly these entries: Music is the only one
    // created at the root that starts with M, and Documents holds one folder and one file.
    for (const QString &path : {u"Documents"_s, u"Documents/Reports"_s, u"Music"_s})
        QVERIFY(QDir().mkpath(m_fixture.drivePath(path)));
    QFile file(m_fixture.drivePath(u"Documents/notes.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The path is absolute because the shells run in the work folder, where a relative PATH entry
    // would point elsewhere.
    m_bin = QFileInfo(CliFixture::binary()).absolutePath();
}

CliRun CliCompletionTest::runShell(const QString &shell, const QStringList &arguments) {
    QProcessEnvironment environment = m_fixture.environment();
    // Put first, the built binary wins over an installed one of the same name.
    environment.insert(u"PATH"_s, m_bin + u':' + environment.value(u"PATH"_s));
    // zsh looks for its user startup files here, so it does not read the developer's.
    environment.insert(u"ZDOTDIR"_s, m_fixture.homePath());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_fixture.workPath());
    process.start(QStandardPaths::findExecutable(shell), arguments);
    CliRun result;
    // A shell that does not start or finish in time leaves the exit code at -1, which the caller's
    // check for 0 rejects.
    if (!process.waitForStarted() || !process.waitForFinished(30000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

void CliCompletionTest::scriptLoadsAndCompletes_data() {
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");

    // Each shell loads the script as "quorvel-cli completion SHELL" prints it, then asks it.
    const QString bashAsk = uR"(source <(quorvel-cli completion bash) || exit 9
ask() { COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); _quorvel_cli; printf '%s\n' "${COMPREPLY[@]}"; }
)"_s;
    // ask stands in for the Tab key: it sets the variables that bash would set, calls the
    // completion function and prints one candidate per line. For "quorvel-cli l" there are two
    // words, so COMP_CWORD is 1, the index of the last one.
    QTest::addRow("bash, commands")
        << u"bash"_s << QStringList{u"--norc"_s, u"-c"_s, bashAsk + u"ask quorvel-cli l"_s}
        << QStringList{u"login"_s, u"logout"_s, u"ls"_s, u"link"_s};
    QTest::addRow("bash, options")
        << u"bash"_s << QStringList{u"--norc"_s, u"-c"_s, bashAsk + u"ask quorvel-cli rm --r"_s}
        << QStringList{u"--recursive"_s};
    // Candidates carry the whole path typed so far, and a folder ends in a slash while a file does
    // not.
    QTest::addRow("bash, drive names")
        << u"bash"_s
        << QStringList{u"--norc"_s, u"-c"_s, bashAsk + u"ask quorvel-cli ls Documents/"_s}
        << QStringList{u"Documents/Reports/"_s, u"Documents/notes.txt"_s};
    // The script has to step over the option and its value 0 to see that the command is rm, and
    // then complete M as a drive name.
    QTest::addRow("bash, root names after a setting")
        << u"bash"_s
        << QStringList{u"--norc"_s, u"-c"_s,
                       bashAsk + u"ask quorvel-cli --scramble-offset 0 rm M"_s}
        << QStringList{u"Music/"_s};

    // The exit codes tell the steps apart: 8 for compinit, 9 for loading the script, 10 for a
    // missing function. With -u compinit does not stop to ask about insecure folders, and with -D
    // it writes no dump file. The last line prints the function registered for quorvel-cli.
    const QString zshLoad = uR"(autoload -Uz compinit && compinit -u -D || exit 8
source <(quorvel-cli completion zsh) || exit 9
(( $+functions[_quorvel_cli] )) || exit 10
print -r -- ${_comps[quorvel-cli]}
)"_s;
    QTest::addRow("zsh, loaded and registered")
        << u"zsh"_s << QStringList{u"-f"_s, u"-c"_s, zshLoad} << QStringList{u"_quorvel_cli"_s};

    // Outside a completion widget compadd cannot run; a function of that name (which zsh
    // prefers to the builtin) prints what the script offers, filtered by the prefix as compadd
    // would.
    const QString zshAsk = uR"(source <(quorvel-cli completion zsh) || exit 9
compadd() { local i=${@[(i)--]}; print -l -- ${(M)${@[i+1,-1]}:#${PREFIX}*}; }
_describe() { local -a list=(${(P)2%%:*}); print -l -- ${(M)list:#${PREFIX}*}; }
_files() { }
ask() { words=("$@"); CURRENT=$#; PREFIX=${@[-1]}; _quorvel_cli; }
)"_s;
    QTest::addRow("zsh, commands")
        << u"zsh"_s << QStringList{u"-f"_s, u"-c"_s, zshAsk + u"ask quorvel-cli l"_s}
        << QStringList{u"login"_s, u"logout"_s, u"ls"_s, u"link"_s};
    QTest::addRow("zsh, options") << u"zsh"_s
                                  << QStringList{u"-f"_s, u"-c"_s,
                                                 zshAsk + u"ask quorvel-cli put --k"_s}
                                  << QStringList{u"--keep-both"_s};
    QTest::addRow("zsh, drive names")
        << u"zsh"_s << QStringList{u"-f"_s, u"-c"_s, zshAsk + u"ask quorvel-cli get Documents/"_s}
        << QStringList{u"Documents/Reports/"_s, u"Documents/notes.txt"_s};

    // fish prints a candidate, a tab and a description, so the rows below strip everything from
    // the tab on before comparing.
    const QString fishLoad = u"quorvel-cli completion fish | source; or exit 9\n"_s;
    QTest::addRow("fish, commands")
        << u"fish"_s
        << QStringList{u"--no-config"_s, u"-c"_s,
                       fishLoad + u"complete -C 'quorvel-cli mk' | string replace -r '\\t.*' ''"_s}
        << QStringList{u"mkdir"_s};
    QTest::addRow("fish, options")
        << u"fish"_s
        << QStringList{u"--no-config"_s, u"-c"_s,
                       fishLoad +
                           u"complete -C 'quorvel-cli put --keep' | string replace -r '\\t.*' ''"_s}
        << QStringList{u"--keep-both"_s};
}

void CliCompletionTest::scriptLoadsAndCompletes() {
    QFETCH(QString, shell);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    // A missing shell fails the row instead of skipping it, so a gap in the setup cannot pass
    // unnoticed.
    if (QStandardPaths::findExecutable(shell).isEmpty())
        QFAIL(qPrintable(shell + u" is not installed (scripts/install-deps installs it)"_s));
    const CliRun ran = runShell(shell, arguments);
    QVERIFY2(ran.exitCode == 0, ran.err);
    // A script can complain and still exit with 0, so standard error has to be empty as well.
    QCOMPARE(ran.err, QByteArray());
    // With no candidates, printf in bash still prints one blank line, which is dropped here.
    QStringList got = ran.outText().split(u'\n', Qt::SkipEmptyParts);
    // Sorting both lists leaves the order of candidates open, but a missing, extra or repeated one
    // still fails.
    got.sort();
    expected.sort();
    QCOMPARE(got, expected);
}

void CliCompletionTest::unknownShellIsAUsageError() {
    const CliRun ran = m_fixture.run({u"completion"_s, u"tcsh"_s});
    QCOMPARE(ran.exitCode, 2);
    // Standard output stays empty, so a shell that sources it would load nothing.
    QVERIFY(ran.out.isEmpty());
}

QTEST_GUILESS_MAIN(CliCompletionTest)
#include "tst_cli_completion.moc"

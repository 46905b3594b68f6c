// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel::cli {

class CliContext;

// One command's parsed command line.
struct Invocation {
    const QCommandLineParser &parser;
    QStringList arguments;

    bool isSet(const QString &option) const { return parser.isSet(option); }
};

// A command of quorvel-cli: its name, what it takes, and the function that starts it. The
// function finishes the context, at once or from a completion.
struct Command {
    QString name;
    QString synopsis; // the positional arguments, e.g. "PATH NEWNAME"
    QString summary;
    int minArguments = 0;
    int maxArguments = 0; // -1 for any number
    bool needsSession = true;
    QList<QCommandLineOption> options;
    void (*run)(CliContext &context, const Invocation &invocation) = nullptr;
};

// Each file of commands contributes its group.
QList<Command> sessionCommands();
QList<Command> folderCommands();
QList<Command> shareCommands();
QList<Command> transferCommands();
QList<Command> completionCommands();

QList<Command> allCommands();
const Command *findCommand(const QString &name);

} // namespace quorvel::cli

// SPDX-License-Identifier: Apache-2.0
// quorvel-cli: the drive from the command line, on the application's core.
#include "cli/CliContext.h"
#include "cli/CommandLine.h"
#include "cli/Interrupt.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace quorvel;
using namespace quorvel::cli;

namespace {

// Turns the command line into one run of a command on Qt's event loop. main finds the command
// word, sets up the parser for that command, answers help requests, then checks the arguments and
// the configuration, returning an exit status directly when one of these steps fails. Once the
// context exists, the status comes from the event loop instead.
void print(FILE *stream, const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

int usageError(const QString &message) {
    print(stderr, u"quorvel-cli: "_s + message + u"\nTry \"quorvel-cli --help\".\n"_s);
    return UsageError;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"quorvel-cli"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_CLI_VERSION));

    QStringList arguments = QCoreApplication::arguments();
    const CommandWord word = findCommandWord(arguments);
    if (word.name.isEmpty()) {
        if (asksForHelp(arguments)) {
            print(stdout, overviewHelp());
            return Success;
        }
        if (arguments.contains(u"--version"_s)) {
            print(stdout, u"quorvel-cli "_s + QCoreApplication::applicationVersion() + u'\n');
            return Success;
        }
        print(stderr, overviewHelp());
        return UsageError;
    }
    const Command *command = findCommand(word.name);
    if (!command)
        return usageError(u"unknown command \"%1\""_s.arg(word.name));

    // The index refers to the untouched list, so nothing may be inserted or removed before this.
    // Without the word, get a b leaves a and b as the positional arguments.
    arguments.removeAt(word.index);
    QCommandLineParser parser;
    setUpParser(parser, *command);
    // Before the command line is even judged: a help flag never acts, whatever else it holds.
    if (asksForHelp(arguments)) {
        print(stdout, commandHelp(parser, *command));
        return Success;
    }
    if (!parser.parse(arguments))
        return usageError(word.name + u": "_s + parser.errorText());
    const QStringList positional = parser.positionalArguments();
    if (positional.size() < command->minArguments ||
        (command->maxArguments >= 0 && positional.size() > command->maxArguments))
        return usageError(u"usage: quorvel-cli %1 %2"_s.arg(command->name, command->synopsis));

    auto config =
        ServiceConfig::load(settingsArguments(parser), QProcessEnvironment::systemEnvironment());
    if (!config)
        return usageError(config.error());

    exitEventLoopOnSignals();
    CliContext context(std::move(*config));
    context.setQuiet(parser.isSet(u"quiet"_s));
    // isSet warns about an option the parser was never given, so the names found are searched
    // instead.
    context.setJson(parser.optionNames().contains(u"json"_s));
    const Invocation invocation{parser, positional};
    // The zero timer starts the command from inside the running event loop, because an exit
    // requested before exec has no effect. The invocation is captured by reference and stays
    // valid, as main does not leave its scope until exec returns.
    QTimer::singleShot(0, &context, [&context, command, &invocation] {
        if (command->needsSession && !context.loadSession())
            return;
        command->run(context, invocation);
    });
    return app.exec();
}

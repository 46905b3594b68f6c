// SPDX-License-Identifier: Apache-2.0
#include "cli/CommandLine.h"

using namespace Qt::StringLiterals;

namespace quorvel::cli {

namespace {

// Finds the command in a raw argument list, prepares the parser for it and prints the help.
// findCommandWord() and asksForHelp() work on plain strings, since the parser can't be set up
// until the command is known. Both use takesValue() to step over the values of settings, and the
// same settings table feeds the parser and settingsArguments(), which hands the parsed values on
// in the spelling of `loadName`.
struct SettingOption {
    QStringList names;
    const char *loadName; // the option ServiceConfig::load() understands
    const char *description;
};

const QList<SettingOption> &settingOptions() {
    static const QList<SettingOption> options{
        {{u"api-root"_s}, "--api-root", "The drive service's API root URL."},
        {{u"scramble-offset"_s}, "--scramble-offset", "The service's reply scrambling offset."},
        {{u"share-link-root"_s}, "--share-link-root", "The start of share links."},
        {{u"ca-certificates"_s, u"ca-cert"_s},
         "--ca-certificates",
         "A PEM file of certificates to trust besides the system's."},
        {{u"proxy-user"_s}, "--proxy-user", "The proxy's user name and password (user:password)."},
    };
    return options;
}

// Matches only the separate form, where the value is the next argument. "--api-root=URL" does not
// match because it carries its own value, so the argument after it must not be skipped.
bool takesValue(const QString &argument) {
    for (const SettingOption &setting : settingOptions()) {
        for (const QString &name : setting.names) {
            if (argument == u"--"_s + name)
                return true;
        }
    }
    return false;
}

} // namespace

// For "quorvel-cli --api-root URL ls docs", index 1 takes a value, so index 2 is skipped and
// {"ls", 3} is returned. Without the skip, "URL" would be taken for the command.
CommandWord findCommandWord(const QStringList &arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"--")
            return {};
        if (takesValue(argument)) {
            ++i;
            continue;
        }
        if (!argument.startsWith(u'-'))
            return {argument, i};
    }
    return {};
}

bool asksForHelp(const QStringList &arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"--")
            return false;
        if (takesValue(argument)) {
            ++i;
            continue;
        }
        // A lone "-" is an argument by convention, not an option, so it can't ask for help.
        if (!argument.startsWith(u'-') || argument == u"-")
            continue;
        // One dash or two are stripped alike, matching the single-dash mode chosen in
        // setUpParser(): "-help" and "--help" both leave "help".
        QString name = argument.mid(argument.startsWith(u"--") ? 2 : 1);
        // "help=x" is cut to "help". Without a "=", indexOf() gives -1 and left(-1) returns the
        // whole name.
        name = name.left(name.indexOf(u'='));
        if (name == u"h" || name == u"?" || name.startsWith(u"help"))
            return true;
    }
    return false;
}

void addSettingsOptions(QCommandLineParser &parser) {
    for (const SettingOption &setting : settingOptions())
        parser.addOption(QCommandLineOption(setting.names, QString::fromLatin1(setting.description),
                                            u"value"_s));
}

QStringList settingsArguments(const QCommandLineParser &parser) {
    QStringList arguments;
    for (const SettingOption &setting : settingOptions()) {
        // The parser treats all names of an option as one, so asking by the first name also finds
        // a value given by another: "--ca-cert FILE" becomes "--ca-certificates=FILE".
        if (parser.isSet(setting.names.first()))
            arguments << QString::fromLatin1(setting.loadName) + u'=' +
                             parser.value(setting.names.first());
    }
    return arguments;
}

void setUpParser(QCommandLineParser &parser, const Command &command) {
    parser.setApplicationDescription(command.summary);
    // Makes "-quiet" mean "--quiet" rather than the bundle -q -u -i -e -t. Single letters such as
    // -q still work.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(command.options);
    parser.addOption(QCommandLineOption({u"q"_s, u"quiet"_s}, u"No progress and no notices."_s));
    addSettingsOptions(parser);
    parser.addHelpOption();
}

QString commandHelp(const QCommandLineParser &parser, const Command &command) {
    // Qt's first line names the program alone; the command and its arguments belong there.
    QString text = parser.helpText();
    const qsizetype lineEnd = text.indexOf(u'\n');
    QString usage = u"Usage: quorvel-cli "_s + command.name + u" [options]"_s;
    if (!command.synopsis.isEmpty())
        usage += u' ' + command.synopsis;
    // The rest is copied from the line break on, so the new usage line needs no break of its own.
    return usage + text.mid(lineEnd);
}

QString overviewHelp() {
    QString text = u"Usage: quorvel-cli [settings] COMMAND [options] [arguments]\n\n"
                   "The drive from the command line. Commands:\n"_s;
    for (const Command &command : allCommands()) {
        // The completion scripts' helper is theirs alone.
        if (command.name.startsWith(u"__"))
            continue;
        // trimmed() drops the space left behind when a command has no synopsis. leftJustified()
        // below pads to 34 columns but doesn't cut, so a longer call pushes its summary to the
        // right.
        const QString call = (command.name + u' ' + command.synopsis).trimmed();
        text += u"  "_s + call.leftJustified(34) + u' ' + command.summary + u'\n';
    }
    text += u"\nSettings (also from QUORVEL_API_ROOT, QUORVEL_SCRAMBLE_OFFSET,\n"
            "QUORVEL_SHARE_LINK_ROOT, QUORVEL_CA_CERTIFICATES and the config file):\n"
            "  --api-root URL, --scramble-offset N, --share-link-root URL,\n"
            "  --ca-cert FILE (or --ca-certificates FILE), --proxy-user USER:PASSWORD\n"
            "  (or QUORVEL_PROXY_USER; the proxy itself from http_proxy/https_proxy)\n\n"
            "\"quorvel-cli COMMAND --help\" describes one command.\n"
            "Exit status: 0 done, 1 refused by the service, 2 usage error,\n"
            "3 transport, decoding or local file failure.\n"_s;
    return text;
}

QList<Command> allCommands() {
    return sessionCommands() + folderCommands() + shareCommands() + transferCommands() +
           completionCommands();
}

const Command *findCommand(const QString &name) {
    // Static because the returned pointer refers into this list; a pointer into a fresh
    // allCommands() result would dangle as soon as the function returned.
    static const QList<Command> commands = allCommands();
    for (const Command &command : commands) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

} // namespace quorvel::cli

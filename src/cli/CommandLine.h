// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "cli/Command.h"
#include "model/Expected.h"

#include <QString>
#include <QStringList>

namespace quorvel::cli {

// The command word of a full command line (program name first): the first argument that is not
// an option or the value of a settings option, so settings may come before the command.
// Empty when there is none.
struct CommandWord {
    QString name;
    qsizetype index = -1;
};
CommandWord findCommandWord(const QStringList &arguments);

// Whether any option before "--" asks for help in any spelling: -h, -?, --help, --help-all,
// -help, -help-all or any other option whose name starts with "help". Checked before anything
// else, so that a help flag never lets the command act.
bool asksForHelp(const QStringList &arguments);

// Adds the installation settings (as the application reads them) to a parser.
void addSettingsOptions(QCommandLineParser &parser);
// The settings the parser found, written as ServiceConfig::load() reads them.
QStringList settingsArguments(const QCommandLineParser &parser);

// The parser of one command, with its options, the settings, --quiet and --help.
void setUpParser(QCommandLineParser &parser, const Command &command);
QString commandHelp(const QCommandLineParser &parser, const Command &command);
// The overview printed by "quorvel-cli --help" and after an unknown command.
QString overviewHelp();

} // namespace quorvel::cli

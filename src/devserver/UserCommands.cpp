// SPDX-License-Identifier: Apache-2.0
#include "devserver/Commands.h"

#include "devserver/QuotaStore.h"
#include "devserver/Secrets.h"
#include "devserver/UserStore.h"

#include <QCommandLineParser>

#include <cstdio>
#include <iostream>
#include <termios.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
namespace fs = std::filesystem;

namespace quorvel::devserver {

namespace {

// Carries out the commands that add a user or set a quota. Each parses its arguments, checks the
// user name and the value, and only then changes a store, so bad input leaves the stores
// untouched. Errors pass through fail(), which prints to standard error and gives exit code 2;
// success gives 0.
int fail(const QString &message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return 2;
}

// Reads one line from standard input, without echo when it is a terminal.
std::string readSecretLine(const char *prompt, bool terminal) {
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "%s", prompt);
        // The prompt has no line end, so it is flushed explicitly before the wait for input.
        std::fflush(stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        // Only the echo flag changes in the copy; `saved` is what puts the terminal back
        // afterwards.
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The Enter key was not echoed either, so the cursor is still on the prompt's line.
        std::fprintf(stderr, "\n");
    }
    // Input with Windows line ends would otherwise make the carriage return part of the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

int runAddUser(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Adds a user, or sets the password of an existing one."_s);
    parser.addOptions({
        {u"users"_s, u"The users file (required)."_s, u"file"_s},
        {u"password-stdin"_s, u"Read the password from the first line of standard input."_s},
        {u"fast-hash"_s, u"Cheap password hashing, for test suites only."_s},
    });
    parser.addPositionalArgument(u"name"_s, u"The user name."_s);
    // parse() skips the first element as the program name, so the command name is put in front.
    // Unlike process(), it returns on an error instead of ending the program.
    if (!parser.parse(QStringList{u"adduser"_s} + arguments))
        return fail(parser.errorText());
    if (!parser.isSet(u"users"_s) || parser.positionalArguments().size() != 1)
        return fail(parser.helpText());
    const auto name = checkUserName(parser.positionalArguments().first().toStdString());
    if (!name)
        return fail(name.error());
    // Must come before the password is hashed below.
    if (!initSecrets())
        return fail(u"libsodium cannot start"_s);

    // Input from a pipe or with the option set is read without prompts and only once.
    const bool terminal = !parser.isSet(u"password-stdin"_s) && ::isatty(STDIN_FILENO) == 1;
    const std::string password = readSecretLine("Password: ", terminal);
    // Typing is invisible on a terminal, so a second entry guards against slips. The check of
    // `terminal` comes first so that no second line is read from a pipe.
    if (terminal && readSecretLine("Again: ", true) != password)
        return fail(u"The passwords differ"_s);
    if (password.empty())
        return fail(u"The password must not be empty"_s);

    const std::string hash = hashPassword(password, hashCost(parser.isSet(u"fast-hash"_s)));
    if (hash.empty())
        return fail(u"Password hashing failed"_s);
    UserStore users(fs::path(parser.value(u"users"_s).toStdString()));
    // Must be asked before setHash(), after which the user exists in either case and the message
    // would always say "updated".
    const bool existed = users.hashFor(*name).has_value();
    const Outcome stored = users.setHash(*name, hash);
    if (!stored)
        return fail(stored.error());
    std::fprintf(stderr, "%s user %s\n", existed ? "updated" : "added", name->c_str());
    return 0;
}

int runQuota(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Sets the storage quota of one user."_s);
    parser.addOption({u"state"_s, u"The state folder of the service (required)."_s, u"dir"_s});
    parser.addPositionalArgument(u"name"_s, u"The user name."_s);
    parser.addPositionalArgument(u"bytes"_s, u"The quota in bytes."_s);
    if (!parser.parse(QStringList{u"quota"_s} + arguments))
        return fail(parser.errorText());
    if (!parser.isSet(u"state"_s) || parser.positionalArguments().size() != 2)
        return fail(parser.helpText());
    const auto name = checkUserName(parser.positionalArguments().at(0).toStdString());
    if (!name)
        return fail(name.error());
    bool ok = false;
    // `ok` turns false for text such as "10GB" and for numbers beyond 64 bits. Zero is accepted.
    const qlonglong bytes = parser.positionalArguments().at(1).toLongLong(&ok);
    if (!ok || bytes < 0)
        return fail(u"The quota must be a whole number of bytes"_s);
    const fs::path state(parser.value(u"state"_s).toStdString());
    std::error_code error;
    // A state folder that does not exist yet is created, so a quota can be set before the service
    // has first run.
    fs::create_directories(state, error);
    const Outcome stored = QuotaStore(state / "quota", 0).setQuota(*name, bytes);
    if (!stored)
        return fail(stored.error());
    return 0;
}

} // namespace quorvel::devserver

// SPDX-License-Identifier: Apache-2.0
#include "devserver/Commands.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

// Picks the command from the first argument and passes the rest to its runner, whose result
// becomes the exit code. A missing or unrecognised command goes to runServe with the list
// untouched, so "serve" may be left out.
int main(int argc, char *argv[]) {
    // Matches at any position, and is answered before the Qt application object exists.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::fputs("quorvel-devserver " QUORVEL_VERSION "\n", stdout);
            return 0;
        }
    }
    // Only for Qt's plugin paths (the image writers of the demo data); no event loop runs.
    const QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString command = arguments.isEmpty() ? QString() : arguments.first();
    if (command == u"adduser"_s)
        return quorvel::devserver::runAddUser(arguments.mid(1));
    if (command == u"quota"_s)
        return quorvel::devserver::runQuota(arguments.mid(1));
    if (command == u"serve"_s)
        arguments.removeFirst();
    return quorvel::devserver::runServe(arguments);
}

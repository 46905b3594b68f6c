// login, logout and whoami.
#include "cli/CliContext.h"
#include "cli/Command.h"
#include "cli/Interrupt.h"
#include "cli/Terminal.h"
#include "model/DisplayText.h"
#include "session/LoginController.h"

using namespace Qt::StringLiterals;

namespace quorvel::cli {

namespace {

void signIn(CliContext &context, const QString &user, QString password) {
    const Params params{{u"username"_s, LoginController::encodeCredential(user)},
                        {u"password"_s, LoginController::encodeCredential(password)}};
    password.fill(u'\0');
    context.service()->request<LoginData>(
        u"checkValid.php"_s, params, &context, [&context, user](ServiceReply<LoginData> reply) {
            if (!context.accept(reply, u"Login failed"_s))
                return;
            QString token = reply->token.value_or(QString());
            if (token.isEmpty() && reply->data && reply->data->token)
                token = *reply->data->token;
            if (token.isEmpty()) {
                context.err() << "quorvel-cli: the service sent no token\n";
                context.finish(Failure);
                return;
            }
            context.auth()->login(token);
            // The store completes in order: once this read is back, the write above is done.
            context.store()->read(&context, [&context, token, user](TokenRead stored) {
                if (!stored || stored->value_or(QString()) != token) {
                    context.err() << "quorvel-cli: signed in, but the session could not be "
                                     "stored"
                                  << (stored ? QString() : u": "_s + stored.error().description)
                                  << '\n';
                    context.finish(Failure);
                    return;
                }
                context.out() << "Signed in as " << user << ".\n";
                context.finish(Success);
            });
        });
}

void login(CliContext &context, const Invocation &invocation) {
    const bool fromInput = invocation.isSet(u"password-stdin"_s);
    QString user = invocation.arguments.value(0);
    if (user.isEmpty()) {
        if (fromInput)
            return context.usage(
                u"login: name the user when the password comes from standard input"_s);
        const auto asked = askOnTerminal(u"User name: "_s, false);
        if (signalArrived())
            return;
        if (!asked || asked->isEmpty())
            return context.usage(u"login: no user name given and no terminal to ask on"_s);
        user = *asked;
    }
    const auto password =
        fromInput ? readStandardInputLine() : askOnTerminal(u"Password: "_s, true);
    if (signalArrived())
        return;
    if (!password) {
        return context.usage(fromInput ? u"login: no password on standard input"_s
                                       : u"login: no terminal to ask for the password on; "
                                         "use --password-stdin"_s);
    }
    signIn(context, user, *password);
}

void logout(CliContext &context, const Invocation &) {
    const bool wasSignedIn = context.auth()->hasToken();
    context.auth()->logout();
    context.store()->read(&context, [&context, wasSignedIn](TokenRead stored) {
        if (!stored || stored->has_value()) {
            context.err() << "quorvel-cli: the stored session could not be removed\n";
            context.finish(Failure);
            return;
        }
        context.out() << (wasSignedIn ? "Signed out.\n" : "Not signed in.\n");
        context.finish(Success);
    });
}

void whoami(CliContext &context, const Invocation &) {
    if (!context.auth()->hasToken()) {
        context.out() << "Not signed in.\n";
        context.finish(Refused);
        return;
    }
    const Params params{{u"token"_s, context.auth()->token()}, {u"dir"_s, QString()}};
    context.service()->request<ViewAllData>(
        u"viewAll.php"_s, params, &context, [&context](ServiceReply<ViewAllData> reply) {
            if (reply && !reply->isSuccess())
                context.out() << "Not signed in (the stored session was refused).\n";
            if (!context.accept(reply, u"The session was refused"_s))
                return;
            context.out() << "Signed in.\n";
            if (reply->data && reply->data->storage) {
                const StorageInfo &storage = *reply->data->storage;
                context.out() << "Storage: " << byteCountText(storage.used) << " used of "
                              << byteCountText(storage.capacity()) << " ("
                              << byteCountText(storage.remaining) << " free)\n";
            }
            context.finish(Success);
        });
}

} // namespace

QList<Command> sessionCommands() {
    return {
        {u"login"_s,
         u"[USER]"_s,
         u"Sign in; the password is asked for without echo."_s,
         0,
         1,
         false,
         {QCommandLineOption(u"password-stdin"_s,
                             u"Read the password from the first line of standard input."_s)},
         login},
        {u"logout"_s, {}, u"Sign out and forget the stored session."_s, 0, 0, true, {}, logout},
        {u"whoami"_s,
         {},
         u"Tell whether a session is stored and the storage in use."_s,
         0,
         0,
         true,
         {},
         whoami},
    };
}

} // namespace quorvel::cli

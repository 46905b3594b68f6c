// SPDX-License-Identifier: Apache-2.0
// login, logout and whoami.
#include "cli/CliContext.h"
#include "cli/Command.h"
#include "cli/Interrupt.h"
#include "cli/JsonOutput.h"
#include "cli/Terminal.h"
#include "cli/TerminalText.h"
#include "model/DisplayText.h"
#include "session/LoginController.h"

using namespace Qt::StringLiterals;

namespace quorvel::cli {

namespace {

// Signs a user in or out and reports on the session, with the outcome of each request handled in a
// callback. login() collects the name and password and passes them to signIn(), which trades them
// for a token and hands that to the auth object. Both signing in and signing out then read the
// store back and report success only if it holds what it should. whoami() instead tests the token
// against the service by asking for a listing. sessionCommands() is the table that makes the
// handlers reachable.
void signIn(CliContext &context, const QString &user, QString password) {
    const Params params = LoginController::loginParams(user, password);
    password.fill(u'\0');
    context.service()->request<LoginData>(
        u"checkValid.php"_s, params, &context, [&context, user](ServiceReply<LoginData> reply) {
            // The login screen's rules, so both front ends sign in alike.
            const LoginOutcome outcome = LoginController::readLoginReply(reply);
            if (outcome.kind == LoginOutcome::Kind::Refused)
                return context.refuse(outcome.text, outcome.text);
            if (outcome.kind == LoginOutcome::Kind::Failed)
                return context.fail(outcome.text);
            // On success the field that carries the message in the two cases above carries the
            // token.
            const QString token = outcome.text;
            context.auth()->login(token);
            // The store completes in order: once this read is back, the write above is done.
            context.store()->read(&context, [&context, token, user](TokenRead stored) {
                // A failed read, a missing token and a different token all count as not stored;
                // only the failed read has a reason to append.
                if (!stored || stored->value_or(QString()) != token) {
                    context.fail(u"signed in, but the session could not be stored"_s +
                                 (stored ? QString() : u": "_s + stored.error().description));
                    return;
                }
                context.noticeTokenStorage();
                context.out() << "Signed in as " << terminalSafe(user) << ".\n";
                context.finish(Success);
            });
        });
}

void login(CliContext &context, const Invocation &invocation) {
    const bool fromInput = invocation.isSet(u"password-stdin"_s);
    // value() yields an empty string when no argument was given, which leads to the prompt below.
    QString user = invocation.arguments.value(0);
    if (user.isEmpty()) {
        // Standard input is taken by the password here, so the name has to be an argument instead
        // of being prompted for.
        if (fromInput)
            return context.usage(
                u"login: name the user when the password comes from standard input"_s);
        const auto asked = askOnTerminal(u"User name: "_s, false);
        // A signal can end the prompt without an answer, so it is tested first; otherwise an
        // interrupted prompt would be reported as a missing terminal.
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
    // Only the absence of a line stops here. A bare line break counts as an answer, so an empty
    // password still goes to the service.
    if (!password) {
        return context.usage(fromInput ? u"login: no password on standard input"_s
                                       : u"login: no terminal to ask for the password on; "
                                         "use --password-stdin"_s);
    }
    signIn(context, user, *password);
}

void logout(CliContext &context, const Invocation &) {
    // Taken before logout(), so the closing message can tell a real sign-out from one with nothing
    // to end.
    const bool wasSignedIn = context.auth()->hasToken();
    context.auth()->logout();
    context.store()->read(&context, [&context, wasSignedIn](TokenRead stored) {
        // A read that fails counts as a failure as well, because the removal is then unconfirmed.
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
    context.noticeTokenStorage();
    if (!context.auth()->hasToken()) {
        if (context.isJson())
            context.out() << QString::fromUtf8(whoamiJson(false, nullptr));
        else
            context.out() << "Not signed in.\n";
        // Having no session gives the Refused status, so a script can test for it without reading
        // the output.
        context.finish(Refused);
        return;
    }
    const Params params{{u"token"_s, context.auth()->token()}, {u"dir"_s, QString()}};
    context.service()->request<ViewAllData>(
        u"viewAll.php"_s, params, &context, [&context](ServiceReply<ViewAllData> reply) {
            // This branch only prints the answer to standard output; the same reply then goes on
            // to acceptPayload(), and nothing here finishes the run.
            if (reply && !reply->isSuccess()) {
                if (context.isJson())
                    context.out() << QString::fromUtf8(whoamiJson(false, nullptr));
                else
                    context.out() << "Not signed in (the stored session was refused).\n";
            }
            const ViewAllData *listing =
                context.acceptPayload(reply, u"The session was refused"_s, u"listing"_s);
            // No finish() on this return: ending the run after an unusable reply is left to
            // acceptPayload().
            if (!listing)
                return;
            // Points into the listing, so it is used up before this handler returns. It is null
            // when the reply has no storage figures, and the plain output then stops after "Signed
            // in."
            const StorageInfo *storage = listing->storage ? &*listing->storage : nullptr;
            if (context.isJson()) {
                context.out() << QString::fromUtf8(whoamiJson(true, storage));
            } else {
                context.out() << "Signed in.\n";
                if (storage)
                    context.out() << "Storage: " << byteCountText(storage->used) << " used of "
                                  << byteCountText(storage->capacity()) << " ("
                                  << byteCountText(storage->remaining) << " free)\n";
            }
            context.finish(Success);
        });
}

} // namespace

// whoami is the one entry with the JSON option, matching the one handler here that consults
// isJson().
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
         {jsonOption()},
         whoami},
    };
}

} // namespace quorvel::cli

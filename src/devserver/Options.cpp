// SPDX-License-Identifier: Apache-2.0
#include "devserver/Options.h"

#include <QCommandLineParser>
#include <QFile>

#include <arpa/inet.h>

using namespace Qt::Literals::StringLiterals;
namespace fs = std::filesystem;

namespace quorvel::devserver {

namespace {

// Turns the arguments of the serve command into a ServerOptions, or into a refusal holding the
// text to print. parseServerOptions() starts from the struct's defaults and overwrites what was
// given. Paths pass through pathOption(), and whole numbers through number(), which keeps the
// fallback for an absent option and refuses text that is no number or lies outside the inclusive
// bounds. loopbackAddress() narrows the host before it is stored, so origin() builds its URL from
// a numeric address. The state folder must be settled before the users file, whose default lies
// inside it.
Checked<std::int64_t> number(const QCommandLineParser &parser, const QString &name,
                             std::int64_t fallback, std::int64_t min, std::int64_t max) {
    if (!parser.isSet(name))
        return fallback;
    bool ok = false;
    const qlonglong value = parser.value(name).toLongLong(&ok);
    if (!ok || value < min || value > max)
        return refuse(u"--%1 needs a whole number from %2 to %3"_s.arg(name).arg(min).arg(max));
    return std::int64_t(value);
}

// An option that was not given yields an empty path, which is how --cert and --key are later
// recognised as absent.
fs::path pathOption(const QCommandLineParser &parser, const QString &name) {
    return fs::path(parser.value(name).toStdString());
}

} // namespace

// The port is a parameter because options.port may be 0, in which case the real one is known only
// after binding.
std::string ServerOptions::origin(int boundPort) const {
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(plainHttp ? "http://" : "https://") + (v6 ? "[" + host + "]" : host) + ":" +
           std::to_string(boundPort);
}

fs::path defaultStateFor(const fs::path &root) {
    fs::path trimmed = root;
    // A trailing slash leaves the path without a file name, so it is dropped first: /srv/drives/
    // becomes /srv/drives, and the result is /srv/drives-state rather than a folder inside the
    // root.
    if (!trimmed.has_filename())
        trimmed = trimmed.parent_path();
    return trimmed.parent_path() / (trimmed.filename().string() + "-state");
}

Checked<std::string> loopbackAddress(const std::string &host) {
    // inet_pton() accepts only numeric addresses, so the name is mapped by hand and no resolver is
    // asked.
    if (host == "localhost")
        return std::string("127.0.0.1");
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127)
        return host;
    in6_addr v6{};
    // Longer spellings such as 0:0:0:0:0:0:0:1 pass as well and are returned in the short form.
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6))
        return std::string("::1");
    return refuse(u"--host must be a loopback address (127.0.0.1, ::1 or localhost): this "
                  u"service is for development on this machine only"_s);
}

Checked<ServerOptions> parseServerOptions(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Reference drive service for development, demos and end-to-end tests."_s);
    const QCommandLineOption help(u"help"_s, u"Show this help."_s);
    parser.addOptions({
        help,
        {u"version"_s, u"Show the version and exit."_s},
        {u"root"_s, u"Folder holding one drive folder per user (required)."_s, u"dir"_s},
        {u"state"_s, u"State folder (certificate, shares, quotas). Default: <root>-state."_s,
         u"dir"_s},
        {u"users"_s, u"Users file. Default: <state>/users."_s, u"file"_s},
        {u"host"_s, u"Loopback address to bind. Default: 127.0.0.1."_s, u"address"_s},
        {u"port"_s, u"Port; 0 picks a free one. Default: 8443."_s, u"n"_s},
        {u"offset"_s, u"Scrambling offset of replies. Default: 3."_s, u"n"_s},
        {u"plain-http"_s, u"Serve plain HTTP instead of HTTPS (loopback only)."_s},
        {u"cert"_s, u"PEM certificate to use instead of the generated one."_s, u"file"_s},
        {u"key"_s, u"PEM private key of --cert."_s, u"file"_s},
        {u"quota"_s, u"Default quota per user in bytes. Default: 10000000000."_s, u"bytes"_s},
        {u"max-upload"_s, u"Largest accepted upload in bytes. Default: 1073741824."_s, u"bytes"_s},
        {u"session-ttl"_s, u"Session lifetime in seconds. Default: 43200."_s, u"s"_s},
        {u"renew-grace"_s, u"Seconds a renewed token keeps working. Default: 60."_s, u"s"_s},
        {u"login-limit"_s, u"Failed logins per user name and minute. Default: 10."_s, u"n"_s},
        {u"seed-demo"_s, u"Create the demo user and fill an empty demo drive."_s},
        {u"demo-user"_s, u"Name of the demo user. Default: demo."_s, u"name"_s},
        {u"demo-password"_s, u"Password of the demo user (else generated and printed once)."_s,
         u"text"_s},
        {u"demo-password-file"_s, u"Read the demo password from the first line of this file."_s,
         u"file"_s},
        {u"fast-hash"_s, u"Cheap password hashing, for test suites only."_s},
    });
    // parse() reports errors to the caller, where process() would end the program itself. It takes
    // the first list element for the program name and skips it, hence the one put in front.
    if (!parser.parse(QStringList{u"quorvel-devserver"_s} + arguments))
        return refuse(parser.errorText() + u"\n\n"_s + parser.helpText());
    // Checked before --root is demanded, so that --help works on its own.
    if (parser.isSet(help))
        return refuse(parser.helpText());
    if (!parser.positionalArguments().isEmpty())
        return refuse(u"Unexpected argument: %1"_s.arg(parser.positionalArguments().first()));
    if (!parser.isSet(u"root"_s))
        return refuse(u"--root is required\n\n"_s + parser.helpText());

    ServerOptions options;
    options.root = pathOption(parser, u"root"_s);
    // The default is derived from the root as typed, before any symbolic links are resolved.
    options.state =
        parser.isSet(u"state"_s) ? pathOption(parser, u"state"_s) : defaultStateFor(options.root);
    options.users =
        parser.isSet(u"users"_s) ? pathOption(parser, u"users"_s) : options.state / "users";
    if (parser.isSet(u"host"_s))
        options.host = parser.value(u"host"_s).toStdString();
    const auto host = loopbackAddress(options.host);
    if (!host)
        return refuse(host.error());
    // The normalised form replaces what was typed, so localhost is stored as 127.0.0.1.
    options.host = *host;
    options.plainHttp = parser.isSet(u"plain-http"_s);
    options.certificate = pathOption(parser, u"cert"_s);
    options.key = pathOption(parser, u"key"_s);
    // True when exactly one of the two is empty; both absent means that a certificate is generated
    // unless plain HTTP is used.
    if (options.certificate.empty() != options.key.empty())
        return refuse(u"--cert and --key go together"_s);

    // The fallbacks are the current values of `options`, so the defaults in ServerOptions apply
    // unless an option overrides them.
    const auto port = number(parser, u"port"_s, options.port, 0, 65535);
    const auto offset = number(parser, u"offset"_s, options.offset, 0, 0x10FFFF);
    const auto quota = number(parser, u"quota"_s, options.defaultQuota, 0, INT64_MAX);
    // Half the range leaves room for the framing overhead that runServe() adds to this limit, a
    // sum that would overflow near INT64_MAX.
    const auto maxUpload = number(parser, u"max-upload"_s, options.maxUpload, 0, INT64_MAX / 2);
    const auto ttl =
        number(parser, u"session-ttl"_s, options.sessionLifetime.count(), 1, 365LL * 24 * 3600);
    const auto grace = number(parser, u"renew-grace"_s, options.renewGrace.count(), 0, 3600);
    const auto limit = number(parser, u"login-limit"_s, options.loginFailuresPerMinute, 1, 10000);
    // The first refusal in this order is the one reported; no value may be dereferenced before
    // this loop has passed.
    for (const auto *value : {&port, &offset, &quota, &maxUpload, &ttl, &grace, &limit}) {
        if (!*value)
            return refuse(value->error());
    }
    // The casts to int lose nothing, since the bounds above cap these values far below the limit
    // of int.
    options.port = int(*port);
    options.offset = int(*offset);
    options.defaultQuota = *quota;
    options.maxUpload = *maxUpload;
    options.sessionLifetime = std::chrono::seconds(*ttl);
    options.renewGrace = std::chrono::seconds(*grace);
    options.loginFailuresPerMinute = int(*limit);

    options.seedDemo = parser.isSet(u"seed-demo"_s);
    if (parser.isSet(u"demo-user"_s))
        options.demoUser = parser.value(u"demo-user"_s).toStdString();
    if (parser.isSet(u"demo-password"_s))
        options.demoPassword = parser.value(u"demo-password"_s).toStdString();
    // Read after --demo-password, so the file wins when both are given.
    if (parser.isSet(u"demo-password-file"_s)) {
        QFile file(parser.value(u"demo-password-file"_s));
        if (!file.open(QIODevice::ReadOnly))
            return refuse(u"Cannot read %1"_s.arg(file.fileName()));
        // trimmed() removes the line ending, and also any blanks around the password.
        options.demoPassword = file.readLine().trimmed().toStdString();
    }
    // An unset password is allowed and differs from an empty one, which an empty file or a blank
    // first line would give.
    if (options.demoPassword && options.demoPassword->empty())
        return refuse(u"The demo password must not be empty"_s);
    options.fastHash = parser.isSet(u"fast-hash"_s);
    return options;
}

} // namespace quorvel::devserver

// SPDX-License-Identifier: Apache-2.0
#include "devserver/DriveService.h"

#include "devserver/RequestLog.h"

#include <QByteArray>
#include <QJsonObject>

#include <sodium.h>

using namespace Qt::Literals::StringLiterals;

namespace quorvel::devserver {

namespace {

// Routes HTTP requests to the drive's endpoints and handles signing in. install() wraps the
// envelope endpoints so that Form::from() runs first and a bad form never reaches them; their
// result goes out through reply(). Transfers get the raw request and response instead. login()
// opens a session and hands out its token, and signedIn() turns that token back into a user and an
// opened drive for the later calls. The handlers keep `this`, so the service must outlive the
// server.
constexpr auto envelopeType = "text/plain; charset=utf-8";

// Login values arrive as standard base64 of the UTF-8 text the user typed.
std::optional<std::string> decodeCredential(const std::string &value) {
    // Without the abort option, stray characters would be skipped and different inputs would
    // decode to the same text. "YWJj" gives "abc", while "YW*j" gives nothing.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(value),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded.toStdString();
}

QString statusText(int status) {
    switch (status) {
    case 400:
        return u"The request is malformed"_s;
    case 404:
        return u"No such endpoint"_s;
    case 413:
        return u"The request is larger than this service accepts"_s;
    case 414:
        return u"The request address is too long"_s;
    default:
        return u"The request failed"_s;
    }
}

} // namespace

// Endpoint failures keep HTTP status 200 and are told apart by the envelope's `status` field; only
// the error handler passes another code. set_content() copies the bytes, so the local body may go
// out of scope.
void DriveService::reply(httplib::Response &response, const Envelope &envelope, int status) const {
    noteOutcome(envelope.status);
    response.status = status;
    const QByteArray body = encodeEnvelope(envelope, m_state.options.offset);
    response.set_content(body.constData(), std::size_t(body.size()), envelopeType);
}

void DriveService::install(httplib::Server &server) {
    // The endpoint is a pointer to member taken as `auto`, so const and non-const endpoints fit
    // the same wrapper.
    const auto envelopeRoute = [this](auto endpoint) {
        return [this, endpoint](const httplib::Request &request, httplib::Response &response) {
            const auto form = Form::from(request);
            reply(response, form ? (this->*endpoint)(*form) : failure(form.error()));
        };
    };
    server.Post("/api/checkValid.php", envelopeRoute(&DriveService::login));
    server.Post("/api/renewToken.php", envelopeRoute(&DriveService::renewToken));
    server.Post("/api/viewAll.php", envelopeRoute(&DriveService::listFolder));
    server.Post("/api/dirList.php", envelopeRoute(&DriveService::folderTree));
    server.Post("/api/newDir.php", envelopeRoute(&DriveService::newFolder));
    server.Post("/api/rename.php", envelopeRoute(&DriveService::renameEntry));
    server.Post("/api/delete.php", envelopeRoute(&DriveService::deleteEntry));
    server.Post("/api/chmod.php", envelopeRoute(&DriveService::changeSharing));
    server.Post("/api/download.php",
                [this](const httplib::Request &request, httplib::Response &response) {
                    download(request, response);
                });
    server.Get("/api/shareFile.php",
               [this](const httplib::Request &request, httplib::Response &response) {
                   sharedFile(request, response, false);
               });
    server.Get("/s/([A-Za-z0-9_-]{1,128})",
               [this](const httplib::Request &request, httplib::Response &response) {
                   sharedFile(request, response, true);
               });
    // Taking a ContentReader makes httplib leave the body unread, so upload() can consume it piece
    // by piece.
    server.Post(
        "/api/upload.php",
        [this](const httplib::Request &request, httplib::Response &response,
               const httplib::ContentReader &reader) { upload(request, response, reader); });

    // httplib answers some requests itself (no route, body too large, bad multipart framing)
    // with an empty body; under /api/ the client can still read why from an envelope.
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request &request, httplib::Response &response) {
            // A streamed reply has an empty `body` but a content length, so both are tested before
            // a reply is taken to be empty.
            if (!response.body.empty() || response.content_length_ > 0)
                return httplib::Server::HandlerResponse::Unhandled;
            if (request.path.starts_with("/api/")) {
                const int status = response.status;
                // The status is passed on because reply() would otherwise replace, say, a 404 with
                // its default 200.
                reply(response, failure(statusText(status)), status);
            } else {
                response.set_content(statusText(response.status).toStdString() + "\n",
                                     "text/plain; charset=utf-8");
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
}

Checked<DriveService::SignedIn> DriveService::signedIn(const Form &form) const {
    return signedIn(form.value("token"));
}

// The session is looked up and the drive opened again for each request, so nothing about the user
// is kept between calls.
Checked<DriveService::SignedIn> DriveService::signedIn(const std::string &token) const {
    const auto user = m_state.sessions.userFor(token);
    if (!user)
        return refuse(u"Not signed in, or the session has expired"_s);
    auto drive = Drive::open(m_state.root, *user);
    if (!drive)
        return refuse(drive.error());
    return SignedIn{*user, *std::move(drive)};
}

Envelope DriveService::login(const Form &form) {
    // One text serves undecodable values, unknown users and wrong passwords, so the reply does not
    // tell which it was.
    const QString wrong = u"Wrong user name or password"_s;
    const auto user = decodeCredential(form.value("username"));
    auto password = decodeCredential(form.value("password"));
    if (!user || !password)
        return failure(wrong);

    // The cut bounds the key's length; names that agree in their first 64 bytes share one failure
    // count. The limit is tested before the hash work, so a blocked login skips it.
    const std::string limitKey = user->substr(0, 64);
    if (!m_state.logins.allows(limitKey))
        return failure(u"Too many failed logins; try again in a minute"_s);

    const auto hash = checkUserName(*user) ? m_state.users.hashFor(*user) : std::nullopt;
    // An unknown user is checked against the decoy hash, so that answer also costs one password
    // check.
    const bool matches = verifyPassword(hash ? *hash : m_state.decoyHash, *password);
    // sodium_memzero() is not optimised away as a plain memset() could be. It has to follow the
    // check, which still needs the password.
    sodium_memzero(password->data(), password->size());
    // `matches` alone is not enough: a password that fits the decoy hash must still fail when
    // there is no user.
    if (!hash || !matches) {
        m_state.logins.failed(limitKey);
        return failure(wrong);
    }
    m_state.logins.succeeded(limitKey);

    // Opening the drive creates its folder when missing, and doing so before sessions.open() means
    // a failure here leaves no session behind.
    const auto drive = Drive::open(m_state.root, *user);
    if (!drive)
        return failure(drive.error());
    const QString token = QString::fromStdString(m_state.sessions.open(*user));
    // The token goes out twice, inside `data` and in the envelope's own field; renewToken() fills
    // only the latter.
    Envelope envelope = success(QJsonObject{{u"token"_s, token}});
    envelope.token = token;
    return envelope;
}

Envelope DriveService::renewToken(const Form &form) {
    const auto token = m_state.sessions.renew(form.value("token"));
    if (!token)
        return failure(u"Not signed in, or the session has expired"_s);
    Envelope envelope = success(u"Token renewed"_s);
    envelope.token = QString::fromStdString(*token);
    return envelope;
}

} // namespace quorvel::devserver

// SPDX-License-Identifier: Apache-2.0
#include "devserver/DriveService.h"

#include "devserver/MimeTypes.h"
#include "devserver/RequestLog.h"
#include "devserver/UploadReceiver.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
namespace fs = std::filesystem;

namespace quorvel::devserver {

namespace {

// Sends stored files to signed-in users and to holders of a share link, and takes uploads in. Both
// ways of sending end in sendFile(), which opens the file at once but lets httplib pull its
// content later, piece by piece. An upload first goes into a staging file while the body is read;
// only then does storeUpload() check the sign-in, folder, name and quota and move the file into
// the user's drive.
constexpr std::size_t chunkBytes = 64 * 1024;

// Owns one descriptor and closes it once. Copies are forbidden because the second close could hit
// an unrelated file that had been given the same number meanwhile.
struct FileHandle {
    explicit FileHandle(int fd_)
        : fd(fd_) {}
    ~FileHandle() { ::close(fd); }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    int fd;
};

// The header the client reads a shared file's name from: it takes what follows "filename=" and
// drops every double quote, so the name goes in quoted and with its own quotes removed, and
// nothing may follow it.
std::string attachmentHeader(const std::string &name) {
    std::string clean = name;
    std::erase(clean, '"');
    return "attachment; filename=\"" + clean + "\"";
}

} // namespace

bool sendFile(httplib::Response &response, const fs::path &path, const std::string &contentType) {
    // O_NOFOLLOW: should the checked file have been swapped for a link since, do not follow it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Takes ownership before the checks, so that the early return below closes the descriptor too.
    auto file = std::make_shared<FileHandle>(fd);
    struct stat info {};
    // Asks the open descriptor, not the path, so type and size belong to the very file that is
    // sent. Folders and devices are refused.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const auto size = std::size_t(info.st_size);
    response.status = 200;
    // An empty file is answered directly: the provider below would get 0 from pread() and take
    // that for a failure.
    if (size == 0) {
        response.set_content("", contentType);
        return true;
    }
    // httplib calls this after the handler has returned; the captured pointer keeps the descriptor
    // open until the provider is destroyed. Each call sends at most 64 KiB. If asked each time for
    // all that is left, 150000 bytes go out as 65536, 65536 and 18928.
    response.set_content_provider(
        size, contentType, [file](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
            std::vector<char> buffer(std::min(length, chunkBytes));
            const ssize_t n = ::pread(file->fd, buffer.data(), buffer.size(), off_t(offset));
            // A file that shrank while being sent ends the reply early rather than padding it.
            if (n <= 0)
                return false;
            return sink.write(buffer.data(), std::size_t(n));
        });
    return true;
}

// The status tells the stages apart: 400 for an unreadable form, 403 for a failed sign-in, 404 for
// whatever is wrong with the folder, name or file.
void DriveService::download(const httplib::Request &request, httplib::Response &response) const {
    const auto form = Form::from(request);
    if (!form)
        return reply(response, failure(form.error()), 400);
    const auto who = signedIn(*form);
    if (!who)
        return reply(response, failure(who.error()), 403);
    const auto folder = parseFolderPath(form->value("dir"));
    if (!folder)
        return reply(response, failure(folder.error()), 404);
    const auto name = checkName(form->value("filename"));
    if (!name)
        return reply(response, failure(name.error()), 404);
    const auto file = who->drive.file(folder->child(*name));
    if (!file)
        return reply(response, failure(file.error()), 404);
    if (!sendFile(response, *file, contentTypeFor(*name)))
        return reply(response, failure(u"The file cannot be read"_s), 404);
    // Success sends the file instead of an envelope, so the outcome is noted here rather than
    // through reply().
    noteOutcome(true);
}

// The share token alone gives access; nobody has to be signed in. A browser brings it in the URL
// and gets plain text on failure, the client brings it in a form and gets an envelope.
void DriveService::sharedFile(const httplib::Request &request, httplib::Response &response,
                              bool forBrowser) const {
    const auto notFound = [&](const QString &why) {
        if (!forBrowser)
            return reply(response, failure(why), 404);
        noteOutcome(false);
        response.status = 404;
        response.set_content("This share link is not valid; it may have been revoked.\n",
                             "text/plain; charset=utf-8");
    };
    std::string token;
    if (forBrowser) {
        token = request.matches[1];
    } else {
        const auto form = Form::from(request);
        if (!form)
            return notFound(form.error());
        token = form->value("token");
    }
    // An unknown token, a missing drive and a missing file all get this same answer, so the reply
    // does not reveal which it was.
    const QString invalid = u"This share link is not valid; it may have been revoked"_s;
    const auto target = token.empty() ? std::nullopt : m_state.shares.find(token);
    if (!target)
        return notFound(invalid);
    // The path is resolved in the drive of the user who shared the file, not of the one who asks.
    const auto drive = Drive::open(m_state.root, target->user);
    if (!drive)
        return notFound(invalid);
    const auto file = drive->file(target->path);
    if (!file)
        return notFound(invalid);
    const std::string &name = target->path.leaf();
    if (!sendFile(response, *file, contentTypeFor(name)))
        return notFound(invalid);
    // Set only after sendFile() succeeded, so that a 404 reply is not offered as a file to save.
    response.set_header("Content-Disposition", attachmentHeader(name));
    noteOutcome(true);
}

void DriveService::upload(const httplib::Request &request, httplib::Response &response,
                          const httplib::ContentReader &reader) {
    if (!request.is_multipart_form_data()) {
        // Reads the body and throws it away, so that its bytes are not left on the connection
        // ahead of the next request.
        reader([](const char *, std::size_t) { return true; });
        return reply(response, failure(u"An upload must be multipart/form-data"_s), 400);
    }
    UploadReceiver received(m_state.staging, m_state.options.maxUpload);
    const bool read =
        reader([&](const httplib::MultipartFormData &part) { return received.beginPart(part); },
               [&](const char *data, std::size_t size) { return received.append(data, size); });
    // Called even when reading failed: it closes the staged file, and its error may explain the
    // failure.
    const Outcome finished = received.finish();
    if (!read) {
        // Part of the body may still be unread on the connection: do not let it be taken for
        // the next request.
        response.set_header("Connection", "close");
        // An error status already set during reading, such as 413, is kept. The message then
        // follows the same order: size first, then the receiver's own complaint, then the general
        // one.
        const int status = response.status >= 400 ? response.status : 400;
        const QString why = status == 413 ? u"The upload is larger than this service accepts"_s
                            : !finished   ? finished.error()
                                          : u"The upload is malformed"_s;
        return reply(response, failure(why), status);
    }
    if (!finished)
        return reply(response, failure(finished.error()));
    reply(response, storeUpload(received));
}

Envelope DriveService::storeUpload(UploadReceiver &received) {
    const auto who = signedIn(received.field("token"));
    if (!who)
        return failure(who.error());
    const auto folder = parseFolderPath(received.field("dir"));
    if (!folder)
        return failure(folder.error());
    auto name = checkName(received.fileName());
    if (!name)
        return failure(name.error());
    const DrivePath entry = folder->child(*std::move(name));

    // Measuring and placing must happen under one lock, or two uploads could both count on the
    // same free space.
    const std::lock_guard lock(m_state.changes);
    const auto replaced = who->drive.replacedSize(entry);
    if (!replaced)
        return failure(replaced.error());
    const std::int64_t quota = m_state.quotas.quotaFor(who->user);
    // A file that gets overwritten gives its bytes back. With a quota of 100 and 90 used,
    // replacing 30 bytes by 35 makes 95 and fits, although 90 + 35 would not.
    if (who->drive.usedBytes() - *replaced + received.fileSize() > quota)
        return failure(u"Not enough storage left for this file"_s);
    const Outcome placed = who->drive.placeUpload(received.stagedFile(), entry);
    if (!placed)
        return failure(placed.error());
    // Only now has the staged file moved. Each return above leaves it to the receiver's
    // destructor, which deletes it.
    received.release();
    return success(u"Uploaded"_s);
}

} // namespace quorvel::devserver

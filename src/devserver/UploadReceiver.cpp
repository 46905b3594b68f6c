// SPDX-License-Identifier: Apache-2.0
#include "devserver/UploadReceiver.h"

#include "devserver/Secrets.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
namespace fs = std::filesystem;

namespace quorvel::devserver {

namespace {

// Sorts the parts of an upload while the body streams in: beginPart() chooses m_target, append()
// sends the bytes there, and finish() gives the verdict. Most problems do not stop the reading;
// they are noted in m_problem and the part's remaining bytes are discarded. Only a failed write to
// the staged file makes append() return false. A later problem overwrites an earlier one.
constexpr int maxParts = 8;
constexpr std::size_t maxFieldBytes = 8192;

} // namespace

UploadReceiver::UploadReceiver(fs::path stagingDir, std::int64_t maxFileBytes)
    : m_stagingDir(std::move(stagingDir))
    , m_maxFileBytes(maxFileBytes) {}

UploadReceiver::~UploadReceiver() {
    closeFile();
    // The path is empty when no file was staged or when release() handed it over.
    if (!m_staged.empty()) {
        std::error_code error;
        fs::remove(m_staged, error);
    }
}

void UploadReceiver::closeFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool UploadReceiver::beginPart(const httplib::MultipartFormData &part) {
    // Discard until the part is accepted, so each early return below drops the part's bytes.
    m_target = Target::Discard;
    if (++m_parts > maxParts) {
        m_problem = u"Too many form fields"_s;
        return true;
    }
    if (part.name == "file") {
        if (m_sawFile) {
            m_problem = u"More than one file in one upload"_s;
            return true;
        }
        // Set before opening, so a second file is refused even if the first could not be stored.
        m_sawFile = true;
        m_fileName = part.filename;
        m_staged = m_stagingDir / ("upload-" + randomToken(12) + ".part");
        m_fd = ::open(m_staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            // Forget the path, or the destructor might delete a file that this object did not
            // create.
            m_staged.clear();
            m_problem = u"The upload cannot be stored"_s;
            return true;
        }
        m_target = Target::File;
        return true;
    }
    if (part.name != "token" && part.name != "dir") {
        m_problem = u"Unexpected form field"_s;
        return true;
    }
    // emplace() leaves the first value untouched when the name is already there.
    if (!m_fields.emplace(part.name, std::string()).second) {
        m_problem =
            u"The field \"%1\" is given more than once"_s.arg(QString::fromStdString(part.name));
        return true;
    }
    m_currentField = part.name;
    m_target = Target::Field;
    return true;
}

bool UploadReceiver::append(const char *data, std::size_t size) {
    switch (m_target) {
    case Target::Field: {
        std::string &value = m_fields[m_currentField];
        // The limit covers the whole field, which may arrive in several calls: 8000 bytes held and
        // 193 more make 8193, one too many.
        if (value.size() + size > maxFieldBytes) {
            m_problem = u"A form field is too long"_s;
            m_target = Target::Discard;
            return true;
        }
        value.append(data, size);
        return true;
    }
    case Target::File: {
        // Checked before writing, so the staged file never exceeds the limit; a file of exactly
        // that size passes.
        if (m_fileSize + std::int64_t(size) > m_maxFileBytes) {
            m_problem =
                u"The file is larger than this service accepts (%1 bytes)"_s.arg(m_maxFileBytes);
            closeFile();
            m_target = Target::Discard;
            return true;
        }
        std::size_t written = 0;
        while (written < size) {
            const ssize_t n = ::write(m_fd, data + written, size - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A full disk cannot be drained around; stop reading.
                m_problem = u"The upload cannot be stored"_s;
                return false;
            }
            written += std::size_t(n);
        }
        m_fileSize += std::int64_t(size);
        return true;
    }
    case Target::None:
    case Target::Discard:
        return true;
    }
    return true;
}

Outcome UploadReceiver::finish() {
    // Must come before closeFile(), which gives up the descriptor. With no file open there is
    // nothing to sync.
    const bool synced = m_fd < 0 || ::fsync(m_fd) == 0;
    closeFile();
    // Comes first because it names the actual cause.
    if (!m_problem.isEmpty())
        return refuse(m_problem);
    if (!synced)
        return refuse(u"The upload cannot be stored"_s);
    if (!m_sawFile)
        return refuse(u"The upload holds no file"_s);
    return done();
}

// A field that was not sent and one sent empty look the same to the caller.
std::string UploadReceiver::field(const std::string &name) const {
    const auto found = m_fields.find(name);
    return found != m_fields.end() ? found->second : std::string();
}

} // namespace quorvel::devserver

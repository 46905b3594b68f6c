// SPDX-License-Identifier: Apache-2.0
#include "devserver/StateFiles.h"

#include "devserver/Secrets.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
namespace fs = std::filesystem;

namespace quorvel::devserver {

// Reads and writes the line-based text files that the stores keep their state in. Reading drops
// empty lines and line endings; writing replaces a file as a whole, so readers find either the old
// content or the new. splitFields() then takes a single line apart.
Checked<std::vector<std::string>> readLines(const fs::path &file) {
    std::vector<std::string> lines;
    std::error_code error;
    if (!fs::exists(file, error))
        return lines;
    std::ifstream in(file);
    if (!in)
        return refuse(u"Cannot read %1"_s.arg(QString::fromStdString(file.string())));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    return lines;
}

Outcome replaceFile(const fs::path &file, std::string_view content, mode_t mode) {
    // The temporary file sits in the same folder because a rename is atomic only within one file
    // system. The random suffix keeps two writers from sharing one.
    const fs::path temp = file.string() + ".tmp-" + randomToken(6);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return refuse(u"Cannot write %1"_s.arg(QString::fromStdString(temp.string())));
    std::size_t written = 0;
    while (written < content.size()) {
        // write() may take fewer bytes than offered, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += std::size_t(n);
    }
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    const bool ok = written == content.size() && ::fsync(fd) == 0;
    ::close(fd);
    std::error_code error;
    if (ok)
        fs::rename(temp, file, error);
    if (!ok || error) {
        fs::remove(temp, error);
        return refuse(u"Cannot write %1"_s.arg(QString::fromStdString(file.string())));
    }
    return done();
}

std::vector<std::string> splitFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        // Without a further tab the count is huge and substr() cuts it to the end of the line.
        // Empty fields are kept: "a", two tabs and "b" give three fields, and an empty line gives
        // one.
        fields.emplace_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

} // namespace quorvel::devserver

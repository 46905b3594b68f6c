// SPDX-License-Identifier: Apache-2.0
#include "devserver/QuotaStore.h"

#include "devserver/StateFiles.h"

#include <charconv>

namespace fs = std::filesystem;

namespace quorvel::devserver {

// Looks up and rewrites per-user quotas in a small text file, with no copy kept in memory. Reads
// fall back to the default when the file or a line is unusable, while a write refuses if the
// existing lines cannot be read, since replacing the file would then lose them.
QuotaStore::QuotaStore(fs::path file, std::int64_t defaultBytes)
    : m_file(std::move(file))
    , m_default(defaultBytes) {}

std::int64_t QuotaStore::quotaFor(const std::string &user) const {
    const auto lines = readLines(m_file);
    if (!lines)
        return m_default;
    for (const std::string &line : *lines) {
        const auto fields = splitFields(line);
        if (fields.size() != 2 || fields[0] != user)
            continue;
        std::int64_t bytes = 0;
        const auto [end, error] =
            std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), bytes);
        // The whole field must be a number: 500x is passed over, while 0 is a valid quota.
        if (error == std::errc() && end == fields[1].data() + fields[1].size() && bytes >= 0)
            return bytes;
    }
    return m_default;
}

Outcome QuotaStore::setQuota(const std::string &user, std::int64_t bytes) const {
    const auto lines = readLines(m_file);
    if (!lines)
        return refuse(lines.error());
    std::string content;
    // Dropping each old line of the user before appending leaves exactly one, even if there were
    // duplicates.
    for (const std::string &line : *lines) {
        if (splitFields(line).front() != user)
            content += line + '\n';
    }
    content += user + '\t' + std::to_string(bytes) + '\n';
    return replaceFile(m_file, content, 0644);
}

} // namespace quorvel::devserver

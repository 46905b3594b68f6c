// SPDX-License-Identifier: Apache-2.0
#include "devserver/UserStore.h"

#include "devserver/StateFiles.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
namespace fs = std::filesystem;

namespace quorvel::devserver {

namespace {

// Checks user names and keeps name and hash pairs in a tab-separated text file. Nothing is cached:
// lookup and update both read the file again under the object's mutex, and the update then
// rebuilds the whole text and hands it to replaceFile. Neither of them calls checkUserName, so a
// name has to be checked before it is stored.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

} // namespace

Checked<std::string> checkUserName(std::string_view name) {
    // Testing for empty first keeps front() off an empty view. Refusing a leading dot also rules
    // out "." and ".." as folder names.
    if (name.empty() || name.size() > 64 || !std::all_of(name.begin(), name.end(), isNameChar) ||
        !isNameChar(name.front()) || name.front() == '.' || name.front() == '_' ||
        name.front() == '-')
        return refuse(u"A user name is 1 to 64 letters, digits, \".\", \"_\" or \"-\", "
                      u"starting with a letter or digit"_s);
    return std::string(name);
}

UserStore::UserStore(fs::path file)
    : m_file(std::move(file)) {}

std::optional<std::string> UserStore::hashFor(const std::string &user) const {
    const std::lock_guard lock(m_mutex);
    const auto lines = readLines(m_file);
    if (!lines)
        return std::nullopt;
    // The first matching line wins; lines without exactly two fields are skipped.
    for (const std::string &line : *lines) {
        const auto fields = splitFields(line);
        if (fields.size() == 2 && fields[0] == user)
            return fields[1];
    }
    return std::nullopt;
}

Outcome UserStore::setHash(const std::string &user, const std::string &hash) {
    const std::lock_guard lock(m_mutex);
    const auto lines = readLines(m_file);
    if (!lines)
        return refuse(lines.error());
    std::string content;
    bool replaced = false;
    for (const std::string &line : *lines) {
        const auto fields = splitFields(line);
        // Each line of this user gets the new hash; other lines, even ones that do not split into
        // two fields, are carried over.
        if (fields.size() == 2 && fields[0] == user) {
            content += user + '\t' + hash + '\n';
            replaced = true;
        } else {
            content += line + '\n';
        }
    }
    if (!replaced)
        content += user + '\t' + hash + '\n';
    std::error_code error;
    if (m_file.has_parent_path())
        fs::create_directories(m_file.parent_path(), error);
    return replaceFile(m_file, content, 0600);
}

} // namespace quorvel::devserver

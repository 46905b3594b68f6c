// SPDX-License-Identifier: Apache-2.0
#include "devserver/DrivePath.h"

#include <QList>
#include <QStringDecoder>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
namespace fs = std::filesystem;

namespace quorvel::devserver {

namespace {

// Turns path text from a request into checked names and then into a disk path. parseFolderPath()
// splits the text and passes each part through checkName(); parseEntryPath() does the same but
// refuses the root. Those steps never touch the disk. locate() then walks the names one at a time
// below the drive's root, and isBelowOrAt() confirms the final result. The limits here count
// bytes, not characters.
constexpr std::size_t maxNameBytes = 255;
constexpr std::size_t maxPathBytes = 4096;
constexpr std::size_t maxDepth = 64;

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

} // namespace

std::string DrivePath::text() const {
    std::string out;
    for (const std::string &name : names) {
        // The separator depends on `out` being non-empty, which works because a checked name never
        // is empty. The root gives the empty text, which parseFolderPath() reads back as the root.
        if (!out.empty())
            out += '/';
        out += name;
    }
    return out;
}

DrivePath DrivePath::parent() const {
    DrivePath up = *this;
    // The root is its own parent; pop_back() on an empty vector would be undefined.
    if (!up.names.empty())
        up.names.pop_back();
    return up;
}

DrivePath DrivePath::child(std::string name) const {
    DrivePath down = *this;
    // The name is added unchecked, so callers must pass one that came from checkName() or from a
    // drive listing.
    down.names.push_back(std::move(name));
    return down;
}

bool DrivePath::isWithin(const DrivePath &folder) const {
    // The size test must come first, since std::equal reads as many of our names as `folder` has.
    // Whole names are compared, so "a/bc" is not within "a/b".
    return names.size() >= folder.names.size() &&
           std::equal(folder.names.begin(), folder.names.end(), names.begin());
}

Checked<std::string> checkName(std::string_view name) {
    if (name.empty())
        return refuse(u"A name is needed"_s);
    if (name == "." || name == "..")
        return refuse(u"The names \".\" and \"..\" are not allowed"_s);
    if (name.size() > maxNameBytes)
        return refuse(u"The name is too long"_s);
    if (name.find('/') != std::string_view::npos)
        return refuse(u"A name cannot contain \"/\""_s);
    if (name.find('\\') != std::string_view::npos)
        return refuse(u"A name cannot contain a backslash"_s);

    // Stateless makes a sequence cut off at the end of the name count as an error instead of being
    // kept for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding is lazy and runs on conversion to QString, so the result needs this explicit type
    // for hasError() to mean anything below.
    const QString text = decoder(QByteArrayView(name.data(), qsizetype(name.size())));
    if (decoder.hasError())
        return refuse(u"A name must be UTF-8 text"_s);
    for (const char32_t c : text.toUcs4()) {
        if (isControl(c))
            return refuse(u"A name cannot contain control characters"_s);
    }
    return std::string(name);
}

Checked<DrivePath> parseFolderPath(std::string_view text) {
    DrivePath path;
    if (text.empty())
        return path;
    if (text.size() > maxPathBytes)
        return refuse(u"The path is too long"_s);
    if (text.front() == '/')
        return refuse(u"Absolute paths are not allowed"_s);

    std::size_t start = 0;
    while (true) {
        const std::size_t slash = text.find('/', start);
        // At the last part `slash` is npos and substr() clamps the huge count to the end. "a//b"
        // and "a/" both produce an empty part, which checkName() refuses.
        const std::string_view part = text.substr(start, slash - start);
        Checked<std::string> name = checkName(part);
        if (!name)
            return refuse(name.error());
        path.names.push_back(*std::move(name));
        if (path.names.size() > maxDepth)
            return refuse(u"The path is too deep"_s);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return path;
}

Checked<DrivePath> parseEntryPath(std::string_view text) {
    if (text.empty())
        return refuse(u"A name is needed"_s);
    return parseFolderPath(text);
}

bool isBelowOrAt(const fs::path &path, const fs::path &root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        // A trailing separator shows up as an empty last element; it adds no name.
        if (r->empty() && std::next(r) == root.end())
            break;
        // A path that ends before the root does is above it, so it fails too. The comparison does
        // not resolve "..", so both sides should be canonical.
        if (p == path.end() || *p != *r)
            return false;
    }
    return true;
}

// An empty `path` skips the loop and gives the root itself whatever `leaf` says; parseEntryPath()
// keeps that case away from entry operations.
Checked<fs::path> locate(const fs::path &driveRoot, const DrivePath &path, Leaf leaf) {
    fs::path at = driveRoot;
    for (std::size_t i = 0; i < path.names.size(); ++i) {
        const bool last = i + 1 == path.names.size();
        at /= path.names[i];
        std::error_code error;
        // symlink_status() describes the link itself; status() would follow it and hide it from
        // the test below.
        const fs::file_status status = fs::symlink_status(at, error);
        const fs::file_type type = status.type();
        // This goes before the error test because a missing name can also set the error code, and
        // it is a normal answer for Missing and Either.
        if (type == fs::file_type::not_found) {
            if (!last)
                return refuse(u"No such folder"_s);
            if (leaf == Leaf::Existing)
                return refuse(u"No such file or folder"_s);
            break;
        }
        if (error)
            return refuse(u"The path cannot be read"_s);
        if (type == fs::file_type::symlink)
            return refuse(u"Symbolic links are not followed"_s);
        if (!last && type != fs::file_type::directory)
            return refuse(u"No such folder"_s);
        if (last) {
            if (type != fs::file_type::regular && type != fs::file_type::directory)
                return refuse(u"Not a regular file or folder"_s);
            if (leaf == Leaf::Missing)
                return refuse(u"A file or folder with this name already exists"_s);
        }
    }

    std::error_code error;
    // weakly_canonical() accepts a last name that does not exist yet, which Missing and Either
    // need.
    const fs::path resolved = fs::weakly_canonical(at, error);
    if (error || !isBelowOrAt(resolved, driveRoot))
        return refuse(u"The path leads outside the drive"_s);
    return at;
}

} // namespace quorvel::devserver

// SPDX-License-Identifier: Apache-2.0
#include "devserver/MimeTypes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace quorvel::devserver {

namespace {

// Picks a content type from a file name alone, without looking at the contents: contentTypeFor()
// takes the extension, lowers its case and searches this table from the top. Extensions must be
// listed in lower case and without the dot. The array size must equal the number of rows, since a
// larger one would add empty pairs that a name ending in a dot would match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 36> types{{
    {"txt", "text/plain; charset=utf-8"},
    {"md", "text/markdown; charset=utf-8"},
    {"csv", "text/csv; charset=utf-8"},
    {"log", "text/plain; charset=utf-8"},
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"json", "application/json"},
    {"xml", "application/xml"},
    {"c", "text/x-c; charset=utf-8"},
    {"h", "text/x-c; charset=utf-8"},
    {"cpp", "text/x-c++; charset=utf-8"},
    {"hpp", "text/x-c++; charset=utf-8"},
    {"py", "text/x-python; charset=utf-8"},
    {"sh", "application/x-sh"},
    {"pdf", "application/pdf"},
    {"zip", "application/zip"},
    {"gz", "application/gzip"},
    {"tar", "application/x-tar"},
    {"7z", "application/x-7z-compressed"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
    {"bmp", "image/bmp"},
    {"ico", "image/vnd.microsoft.icon"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
}};

} // namespace

std::string contentTypeFor(std::string_view fileName) {
    // Only the last extension counts, so "archive.tar.gz" is sent as gzip.
    const std::size_t dot = fileName.rfind('.');
    // A dot at the very start marks a hidden file, not an extension: ".txt" gets the general
    // binary type.
    if (dot == std::string_view::npos || dot == 0)
        return "application/octet-stream";
    std::string extension(fileName.substr(dot + 1));
    // The lambda takes unsigned char because std::tolower() is undefined for the negative values
    // that bytes of UTF-8 names can have as plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const auto found = std::find_if(types.begin(), types.end(),
                                    [&](const auto &entry) { return entry.first == extension; });
    return found != types.end() ? std::string(found->second) : "application/octet-stream";
}

} // namespace quorvel::devserver

// SPDX-License-Identifier: Apache-2.0
#include "service/CurlLibrary.h"

#include <QLibrary>

using namespace Qt::StringLiterals;

namespace quorvel {

// Fills a table of curl function pointers and starts curl once for the process. On Linux the
// pointers are looked up in a library opened at run time; elsewhere they are the linked functions.
// Either way global_init runs before curlLibrary() hands the table out, and a failure at any step
// becomes the text returned instead.
QString curlLibraryName() {
    // curl's ABI has kept this name since 2006.
    return u"libcurl.so.4"_s;
}

Expected<CurlApi, QString> openCurlLibrary(const QString &fileName) {
    // QLibrary's destructor does not unload, so the resolved pointers outlive this local.
    QLibrary library(fileName);
    if (!library.load())
        return library.errorString();
    CurlApi api;
    // Names are gathered before failing, so one message lists them all, as in "lacks
    // curl_multi_init, curl_share_init".
    QStringList missing;
#define QUORVEL_CURL_RESOLVE(name)                                                                 \
    api.name = reinterpret_cast<decltype(api.name)>(library.resolve("curl_" #name));               \
    if (!api.name)                                                                                 \
        missing.append(u"curl_" #name ""_s);
    QUORVEL_CURL_FUNCTIONS(QUORVEL_CURL_RESOLVE)
#undef QUORVEL_CURL_RESOLVE
    if (!missing.isEmpty())
        return u"%1 lacks %2"_s.arg(library.fileName(), missing.join(u", "_s));
    return api;
}

const Expected<CurlApi, QString> &curlLibrary() {
    // Once per process: curl_global_init is not thread-safe before 7.84 and must run before any
    // handle exists.
    static const Expected<CurlApi, QString> library = []() -> Expected<CurlApi, QString> {
#ifdef Q_OS_LINUX
        Expected<CurlApi, QString> opened = openCurlLibrary(curlLibraryName());
        // The static keeps this failure too: later calls return the same text without trying
        // again.
        if (!opened)
            return opened;
        CurlApi api = *opened;
#else
        CurlApi api;
#define QUORVEL_CURL_LINKED(name) api.name = &::curl_##name;
        QUORVEL_CURL_FUNCTIONS(QUORVEL_CURL_LINKED)
#undef QUORVEL_CURL_LINKED
#endif
        if (const CURLcode code = api.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
            return u"curl cannot start: %1"_s.arg(QString::fromUtf8(api.easy_strerror(code)));
        return api;
    }();
    return library;
}

} // namespace quorvel

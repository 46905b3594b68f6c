// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/Expected.h"

#include <QString>

#include <curl/curl.h>

namespace quorvel {

// The curl functions the uploads call, as one table, each under its own name without the
// "curl_" prefix.
#define QUORVEL_CURL_FUNCTIONS(X)                                                                  \
    X(global_init)                                                                                 \
    X(version_info)                                                                                \
    X(easy_strerror)                                                                               \
    X(easy_init)                                                                                   \
    X(easy_cleanup)                                                                                \
    X(easy_setopt)                                                                                 \
    X(easy_getinfo)                                                                                \
    X(slist_append)                                                                                \
    X(slist_free_all)                                                                              \
    X(multi_init)                                                                                  \
    X(multi_cleanup)                                                                               \
    X(multi_setopt)                                                                                \
    X(multi_add_handle)                                                                            \
    X(multi_remove_handle)                                                                         \
    X(multi_socket_action)                                                                         \
    X(multi_info_read)                                                                             \
    X(share_init)                                                                                  \
    X(share_cleanup)                                                                               \
    X(share_setopt)

struct CurlApi {
// NOLINTNEXTLINE(bugprone-macro-parentheses): a member's name, not an expression
#define QUORVEL_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    QUORVEL_CURL_FUNCTIONS(QUORVEL_CURL_MEMBER)
#undef QUORVEL_CURL_MEMBER
};

// On Linux curl is opened when the first upload needs it rather than linked: the library brings
// some twenty of its own (TLS, Kerberos, LDAP, SSH, HTTP/2...), and loading and relocating them
// before main() made every start of the application and the command line slower, and every
// later symbol lookup walk them too. Elsewhere the table holds the linked functions.

// The file the process opens curl from.
QString curlLibraryName();

// Curl from `fileName` (a library name as the system's loader takes it, or a path), with every
// function of the table, or why not. The library stays loaded.
Expected<CurlApi, QString> openCurlLibrary(const QString &fileName);

// The process's curl, opened and set up (curl_global_init) by the first call from any thread;
// or, on every call, why it cannot be.
const Expected<CurlApi, QString> &curlLibrary();

} // namespace quorvel

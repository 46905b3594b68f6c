// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QHash>
#include <QObject>
#include <QTimer>

#include <curl/curl.h>

#include <functional>

class QSocketNotifier;

namespace quorvel {

struct CurlApi;

// One curl multi handle driven by the event loop of the thread it lives on: socket notifiers
// for curl's sockets and a timer for its timeouts. Every transfer on a thread shares it, and
// with it curl's cache of open connections, so consecutive uploads to the service reuse one
// connection and one TLS session instead of paying a handshake each.
class CurlMulti : public QObject {
    Q_OBJECT

public:
    // Called on this thread when a transfer has ended, with curl's result for it.
    using Done = std::function<void(CURLcode)>;

    // The driver of the calling thread, created on first use and deleted when the thread ends
    // (with the application for the main thread). Only once curlLibrary() has opened curl.
    static CurlMulti *forCurrentThread();

    ~CurlMulti() override;

    // The easy handle is the caller's; while added it shares this driver's TLS sessions.
    void add(CURL *easy, Done done);
    // Takes the transfer out at once; a connection it was using is closed, not cached.
    void remove(CURL *easy);

private:
    CurlMulti();

    static int onSocket(CURL *easy, curl_socket_t socket, int what, void *self, void *);
    static int onTimer(CURLM *, long timeoutMs, void *self);
    void socketReady(curl_socket_t socket, int events);
    // Runs curl for a socket event or a timeout (CURL_SOCKET_TIMEOUT), then reports what ended.
    void act(curl_socket_t socket, int events);
    void dropNotifiers(curl_socket_t socket);
    void collectFinished();

    struct Notifiers {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    const CurlApi &m_curl;
    CURLM *m_multi = nullptr;
    // TLS sessions and name lookups outlive the easy handle of one upload, so the handshake of
    // a new connection to the service resumes the last session instead of starting over.
    CURLSH *m_share = nullptr;
    static constexpr int kImmediateRounds = 4;

    QTimer m_timer{this};
    bool m_dueNow = false; // curl asked for a timeout of zero
    QHash<curl_socket_t, Notifiers> m_sockets;
    QHash<CURL *, Done> m_transfers;
};

} // namespace quorvel

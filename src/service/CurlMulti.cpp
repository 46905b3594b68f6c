// SPDX-License-Identifier: Apache-2.0
#include "service/CurlMulti.h"

#include "service/CurlLibrary.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

namespace quorvel {

CurlMulti *CurlMulti::forCurrentThread() {
    thread_local QPointer<CurlMulti> driver;
    if (!driver) {
        driver = new CurlMulti;
        QThread *thread = QThread::currentThread();
        QCoreApplication *app = QCoreApplication::instance();
        if (app && thread == app->thread())
            driver->setParent(app);
        else
            QObject::connect(thread, &QThread::finished, driver, &QObject::deleteLater,
                             Qt::DirectConnection);
    }
    return driver;
}

CurlMulti::CurlMulti()
    : m_curl(*curlLibrary()) {
    m_multi = m_curl.multi_init();
    m_share = m_curl.share_init(); // one thread: no locking
    m_curl.share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    m_curl.share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    m_curl.multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    m_curl.multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    m_curl.multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    m_curl.multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti() {
    // The transfers' owners clean up their easy handles; they only must not be in the multi.
    const QList<CURL *> left = m_transfers.keys();
    m_transfers.clear();
    for (CURL *easy : left) {
        m_curl.multi_remove_handle(m_multi, easy);
        m_curl.easy_setopt(easy, CURLOPT_SHARE, nullptr);
    }
    m_curl.multi_cleanup(m_multi);
    m_curl.share_cleanup(m_share);
    for (const Notifiers &notifiers : std::as_const(m_sockets)) {
        delete notifiers.read;
        delete notifiers.write;
    }
}

void CurlMulti::add(CURL *easy, Done done) {
    m_transfers.insert(easy, std::move(done));
    m_curl.easy_setopt(easy, CURLOPT_SHARE, m_share);
    m_curl.multi_add_handle(m_multi, easy); // asks to be run at once, which starts the transfer
    if (m_dueNow) {
        m_timer.stop();
        act(CURL_SOCKET_TIMEOUT, 0);
    }
}

void CurlMulti::remove(CURL *easy) {
    if (m_transfers.remove(easy)) {
        m_curl.multi_remove_handle(m_multi, easy);
        m_curl.easy_setopt(easy, CURLOPT_SHARE, nullptr);
    }
}

int CurlMulti::onSocket(CURL *, curl_socket_t socket, int what, void *self, void *) {
    auto *driver = static_cast<CurlMulti *>(self);
    if (what == CURL_POLL_REMOVE) {
        driver->dropNotifiers(socket);
        return 0;
    }
    Notifiers &notifiers = driver->m_sockets[socket];
    const auto ensure = [driver, socket](QSocketNotifier *&notifier, QSocketNotifier::Type type,
                                         int event, bool wanted) {
        if (!notifier) {
            if (!wanted)
                return;
            notifier = new QSocketNotifier(qintptr(socket), type, driver);
            connect(notifier, &QSocketNotifier::activated, driver,
                    [driver, socket, event] { driver->socketReady(socket, event); });
        }
        notifier->setEnabled(wanted);
    };
    ensure(notifiers.read, QSocketNotifier::Read, CURL_CSELECT_IN,
           what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    ensure(notifiers.write, QSocketNotifier::Write, CURL_CSELECT_OUT,
           what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    return 0;
}

int CurlMulti::onTimer(CURLM *, long timeoutMs, void *self) {
    auto *driver = static_cast<CurlMulti *>(self);
    // curl must not be re-entered from its own callback: a zero timeout is run once curl has
    // returned (see act()), or by the event loop when no call of ours is under way.
    driver->m_dueNow = timeoutMs == 0;
    if (timeoutMs < 0)
        driver->m_timer.stop();
    else
        driver->m_timer.start(int(timeoutMs));
    return 0;
}

void CurlMulti::act(curl_socket_t socket, int events) {
    int running = 0;
    m_dueNow = false;
    m_curl.multi_socket_action(m_multi, socket, events, &running);
    // What curl wants run at once is run now rather than after a turn of the event loop; a few
    // rounds at most, so that sockets and other timers still get their turn.
    for (int round = 0; round < kImmediateRounds && m_dueNow; ++round) {
        m_dueNow = false;
        m_timer.stop();
        m_curl.multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
    }
    collectFinished();
}

void CurlMulti::dropNotifiers(curl_socket_t socket) {
    const auto found = m_sockets.find(socket);
    if (found == m_sockets.end())
        return;
    // Possibly from inside one of their own signals: disable now, delete later.
    for (QSocketNotifier *notifier : {found->read, found->write}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->disconnect(this);
            notifier->deleteLater();
        }
    }
    m_sockets.erase(found);
}

void CurlMulti::socketReady(curl_socket_t socket, int events) {
    act(socket, events);
}

void CurlMulti::collectFinished() {
    int left = 0;
    while (CURLMsg *message = m_curl.multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL *easy = message->easy_handle;
        const CURLcode result = message->data.result;
        Done done = m_transfers.take(easy);
        m_curl.multi_remove_handle(m_multi, easy); // its connection goes back to the cache
        m_curl.easy_setopt(easy, CURLOPT_SHARE, nullptr);
        if (done)
            done(result); // may add or remove other transfers
    }
}

} // namespace quorvel

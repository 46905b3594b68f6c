// SPDX-License-Identifier: Apache-2.0
// What the service client loads only when a call needs it, not when it is made: the TLS back end
// and its libraries by the first request, curl and the libraries it brings by the first upload
// (the other calls run on Qt's network stack).
#include "service/APIService.h"
#include "service/CurlLibrary.h"

#include <QFile>

#include <dlfcn.h>

#include "CallKinds.h"

using namespace quorvel;
using namespace quorvel::testing;

namespace {

bool curlIsLoaded() {
    void *handle = ::dlopen(qPrintable(curlLibraryName()), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

bool tlsBackendIsLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/tls/libq");
}

} // namespace

class LazyLibrariesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(m_server.isListening(), qPrintable(m_server.errorString())); }

    // First of the suite: once loaded, the back end stays for the process.
    void theTlsBackendWaitsForTheFirstRequest() {
        m_server.setRoute("/api/" + endpointOf(CallKind::Listing), goodReplyFor(CallKind::Listing));
        ServiceConfig config;
        config.apiRoot = m_server.apiRoot();
        config.scrambleOffset = kCallOffset;
        QVERIFY(!tlsBackendIsLoaded());
        APIService service(config);
        QVERIFY(!tlsBackendIsLoaded());

        // Every request carries the service's TLS settings, http ones too.
        const CallOutcome outcome = runCall(service, CallKind::Listing, this);
        QVERIFY(outcome.done && !outcome.error);
        QVERIFY(tlsBackendIsLoaded());
    }

    void onlyAnUploadOpensCurl() {
        for (const auto &[name, kind] : allCallKinds())
            m_server.setRoute("/api/" + endpointOf(kind), goodReplyFor(kind));
        ServiceConfig config;
        config.apiRoot = m_server.apiRoot();
        config.scrambleOffset = kCallOffset;
        APIService service(config);
        QVERIFY(!curlIsLoaded());

        for (const auto &[name, kind] : allCallKinds()) {
            if (kind == CallKind::Upload)
                continue;
            const CallOutcome outcome = runCall(service, kind, this);
            QVERIFY2(outcome.done && !outcome.error, name);
            QVERIFY2(!curlIsLoaded(), name);
        }

        const CallOutcome upload = runCall(service, CallKind::Upload, this);
        QVERIFY2(upload.done && !upload.error,
                 qPrintable(upload.error ? upload.error->description : QString()));
        QVERIFY(curlIsLoaded());
    }

private:
    TestServer m_server;
};

QTEST_GUILESS_MAIN(LazyLibrariesTest)
#include "tst_lazylibraries.moc"

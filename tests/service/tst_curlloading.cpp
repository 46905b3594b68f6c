// SPDX-License-Identifier: Apache-2.0
// Curl and the libraries it brings are opened by the first upload, not by the client's start nor
// by any of its other calls, which Qt's network stack runs.
#include "service/APIService.h"
#include "service/CurlLibrary.h"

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

} // namespace

class CurlLoadingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(m_server.isListening(), qPrintable(m_server.errorString())); }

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

QTEST_GUILESS_MAIN(CurlLoadingTest)
#include "tst_curlloading.moc"

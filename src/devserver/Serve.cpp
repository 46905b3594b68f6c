// SPDX-License-Identifier: Apache-2.0
#include "devserver/Commands.h"

#include "devserver/Certificate.h"
#include "devserver/DemoSeed.h"
#include "devserver/DriveService.h"
#include "devserver/RequestLog.h"
#include "devserver/ServiceState.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>

using namespace Qt::Literals::StringLiterals;
namespace fs = std::filesystem;

namespace quorvel::devserver {

namespace {

// Room for the multipart framing and the small fields around the largest accepted file.
constexpr std::int64_t uploadOverhead = 1 << 20;

int fail(const QString &message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return 2;
}

QString text(const fs::path &path) {
    return QString::fromStdString(path.string());
}

Checked<fs::path> makeFolder(const fs::path &path, fs::perms perms) {
    std::error_code error;
    fs::create_directories(path, error);
    const fs::path canonical = fs::canonical(path, error);
    if (error)
        return refuse(u"Cannot create %1"_s.arg(text(path)));
    fs::permissions(canonical, perms, error);
    return canonical;
}

// A user name that matched the state folder's name would otherwise make the state folder that
// user's drive, keys and users file included.
Outcome keepStateOutOfRoot(const fs::path &root, const ServerOptions &options) {
    for (const fs::path &path : {options.state, options.users, options.certificate, options.key}) {
        if (path.empty())
            continue;
        std::error_code error;
        const fs::path resolved = fs::weakly_canonical(path, error);
        if (error || isBelowOrAt(resolved, root))
            return refuse(u"%1 must not lie inside --root"_s.arg(text(path)));
    }
    return done();
}

std::unique_ptr<httplib::Server> makeServer(const ServerOptions &options) {
    if (options.plainHttp)
        return std::make_unique<httplib::Server>();
    TlsFiles files{options.certificate, options.key};
    if (files.certificate.empty()) {
        const auto made = ensureSelfSignedCertificate(options.state / "tls");
        if (!made) {
            fail(made.error());
            return nullptr;
        }
        files = *made;
    }
    auto server =
        std::make_unique<httplib::SSLServer>(files.certificate.c_str(), files.key.c_str());
    if (!server->is_valid()) {
        fail(u"Cannot use the certificate %1 with the key %2"_s.arg(text(files.certificate),
                                                                    text(files.key)));
        return nullptr;
    }
    return server;
}

} // namespace

int runServe(const QStringList &arguments) {
    const auto parsed = parseServerOptions(arguments);
    if (!parsed) {
        std::fprintf(stderr, "%s\n", qPrintable(parsed.error()));
        return arguments.contains(u"--help"_s) ? 0 : 2;
    }
    ServerOptions options = *parsed;
    if (!initSecrets())
        return fail(u"libsodium cannot start"_s);

    const auto root = makeFolder(options.root, fs::perms::owner_all);
    if (!root)
        return fail(root.error());
    const auto stateDir = makeFolder(options.state, fs::perms::owner_all);
    if (!stateDir)
        return fail(stateDir.error());
    options.state = *stateDir;
    if (const Outcome apart = keepStateOutOfRoot(*root, options); !apart)
        return fail(apart.error());

    ServiceState state(options, *root);
    if (const Outcome prepared = state.prepare(); !prepared)
        return fail(prepared.error());
    if (options.seedDemo) {
        if (const Outcome seeded = seedDemo(state); !seeded)
            return fail(seeded.error());
    }

    const std::unique_ptr<httplib::Server> server = makeServer(options);
    if (!server)
        return 2;
    server->set_payload_max_length(std::size_t(options.maxUpload + uploadOverhead));
    // Small replies would otherwise wait on delayed ACKs, some 40 ms each.
    server->set_tcp_nodelay(true);
    DriveService service(state);
    service.install(*server);
    installRequestLog(*server);

    // Signals are taken by one thread with sigwait, outside any handler, so stopping the server
    // needs nothing that is unsafe in a signal handler. The mask is set before httplib starts its
    // worker threads, which inherit it.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const int port = options.port == 0 ? server->bind_to_any_port(options.host)
                     : server->bind_to_port(options.host, options.port) ? options.port
                                                                        : -1;
    if (port <= 0)
        return fail(u"Cannot listen on %1 port %2"_s.arg(QString::fromStdString(options.host))
                        .arg(options.port));

    std::mutex stopping;
    std::condition_variable stopped;
    bool listenReturned = false;
    std::atomic<bool> signalled = false;
    std::thread watcher([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        signalled = true;
        server->stop();
        // httplib waits for idle keep-alive connections to time out before listen returns.
        // Nothing needs that wait: state files are replaced atomically and half-received
        // uploads are cleared at the next start.
        std::unique_lock lock(stopping);
        if (!stopped.wait_for(lock, std::chrono::seconds(1), [&] { return listenReturned; })) {
            std::fflush(stderr);
            std::_Exit(0);
        }
    });

    std::printf("listening on %s/api/\n", options.origin(port).c_str());
    std::fflush(stdout);
    server->listen_after_bind();
    {
        const std::lock_guard lock(stopping);
        listenReturned = true;
    }
    stopped.notify_all();

    if (!signalled)
        pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    return 0;
}

} // namespace quorvel::devserver

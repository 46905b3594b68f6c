// SPDX-License-Identifier: Apache-2.0
#include "cli/Interrupt.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quorvel::cli {

namespace {

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_arrived = 0;

void onSignal(int number) {
    // Only async-signal-safe work here; the event loop reads the number from the pipe.
    g_arrived = 1;
    const unsigned char byte = static_cast<unsigned char>(number);
    (void)!::write(g_pipe[1], &byte, 1);
}

} // namespace

bool signalArrived() {
    return g_arrived != 0;
}

void exitEventLoopOnSignals() {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier =
        new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char number = 0;
        if (::read(g_pipe[0], &number, 1) == 1)
            QCoreApplication::exit(128 + number);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a prompt blocked in read() must return, so the terminal gets its echo back.
    action.sa_flags = 0;
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

} // namespace quorvel::cli

// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace quorvel::bench {

// Views are measured as drawn, with GL: without a display, run this program again under Xvfb
// (Mesa's llvmpipe draws there). Returns only when a display is there; when Xvfb cannot be
// started, says so and ends the program as failed rather than measure on another platform.
inline void ensureDisplay(int argc, char *argv[]) {
    if (std::getenv("DISPLAY") || std::getenv("QUORVEL_BENCH_UNDER_XVFB"))
        return;
    setenv("QUORVEL_BENCH_UNDER_XVFB", "1", 1);
    std::vector<char *> args{const_cast<char *>("xvfb-run"), const_cast<char *>("-a"),
                             const_cast<char *>("-s"),
                             const_cast<char *>("-screen 0 1920x1080x24")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    std::fprintf(stderr, "%s: cannot measure: no X display and xvfb-run cannot be started\n",
                 argc > 0 ? argv[0] : "bench");
    std::exit(1);
}

// Prints why the benchmark `name` cannot measure, on one line, and gives the exit code to fail
// with: no figure follows a failed step.
inline int cannotMeasure(const char *name, const char *why) {
    std::fprintf(stderr, "%s: cannot measure: %s\n", name, why);
    return 1;
}

// Whether the processes started from here will draw on an X server: a platform forced through
// QT_QPA_PLATFORM (offscreen draws no blur) makes their figures incomparable.
inline bool childrenDrawOnX(const char *name) {
    const char *forced = std::getenv("QT_QPA_PLATFORM");
    if (!forced || !*forced || QByteArray(forced) == "xcb")
        return true;
    std::fprintf(stderr, "%s: cannot measure: QT_QPA_PLATFORM is %s, the figures need xcb\n", name,
                 forced);
    return false;
}

} // namespace quorvel::bench

#pragma once

#include <QByteArray>

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace quorvel::bench {

// Views are measured as drawn, with GL: without a display, run this program again under Xvfb
// (Mesa's llvmpipe draws there). Returns only when a display is there.
inline void ensureDisplay(int argc, char *argv[]) {
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") ||
        std::getenv("QUORVEL_BENCH_UNDER_XVFB"))
        return;
    setenv("QUORVEL_BENCH_UNDER_XVFB", "1", 1);
    std::vector<char *> args{const_cast<char *>("xvfb-run"), const_cast<char *>("-a"),
                             const_cast<char *>("-s"),
                             const_cast<char *>("-screen 0 1920x1080x24")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    // No Xvfb: measure with whatever platform Qt finds.
}

} // namespace quorvel::bench

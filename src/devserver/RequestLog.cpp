// SPDX-License-Identifier: Apache-2.0
#include "devserver/RequestLog.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>

namespace quorvel::devserver {

namespace {

// httplib runs pre-routing, the handler and the logger of one request on one worker thread.
thread_local std::optional<std::chrono::steady_clock::time_point> t_started;
// Points only at string literals, so nothing is owned. The leading space in the verdicts lets an
// empty one vanish from the log line.
thread_local const char *t_outcome = "";

std::mutex &logMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

// Must run on the thread that serves the request, or the verdict lands on another line.
void noteOutcome(bool accepted) {
    t_outcome = accepted ? " ok" : " refused";
}

std::string loggablePath(std::string_view path) {
    constexpr std::size_t maxLength = 120;
    if (path.starts_with("/s/"))
        return "/s/<token>";
    std::string out;
    for (const char c : path.substr(0, maxLength)) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        out += (byte < 0x20 || byte == 0x7F) ? '?' : c;
    }
    if (path.size() > maxLength)
        out += "...";
    return out;
}

void installRequestLog(httplib::Server &server) {
    server.set_pre_routing_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &) {
            // Both values are set afresh because worker threads serve many requests; Unhandled
            // lets normal routing go on.
            t_started = std::chrono::steady_clock::now();
            t_outcome = "";
            return httplib::Server::HandlerResponse::Unhandled;
        }));
    server.set_logger([](const httplib::Request &request, const httplib::Response &response) {
        std::string duration = "-";
        if (t_started) {
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - *t_started;
            char text[32];
            std::snprintf(text, sizeof text, "%.1f ms", took.count());
            duration = text;
        }
        // The method is client input too, so it is cut to 16 characters and filtered like a path.
        const std::string method = loggablePath(request.method.substr(0, 16));
        const std::lock_guard lock(logMutex());
        std::fprintf(stderr, "%s %s %d%s %s\n", method.c_str(), loggablePath(request.path).c_str(),
                     response.status, t_outcome, duration.c_str());
        std::fflush(stderr);
        // Cleared so that a request logged without the pre-routing step shows "-" instead of an
        // older start time.
        t_started.reset();
        t_outcome = "";
    });
}

} // namespace quorvel::devserver

// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "devserver/Checked.h"

#include <QStringList>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvel::devserver {

struct ServerOptions {
    std::filesystem::path root;
    std::filesystem::path state;
    std::filesystem::path users;
    std::string host = "127.0.0.1";
    int port = 8443;
    int offset = 3;
    bool plainHttp = false;
    std::filesystem::path certificate;
    std::filesystem::path key;
    std::int64_t defaultQuota = 10'000'000'000;
    std::int64_t maxUpload = std::int64_t(1) << 30;
    std::chrono::seconds sessionLifetime = std::chrono::hours(12);
    std::chrono::seconds renewGrace = std::chrono::seconds(60);
    int loginFailuresPerMinute = 10;
    bool seedDemo = false;
    std::string demoUser = "demo";
    std::optional<std::string> demoPassword;
    bool fastHash = false;

    // The origin the service answers on, such as https://127.0.0.1:8443 (brackets for IPv6).
    std::string origin(int boundPort) const;
};

// Reads the options of the serve command (`arguments` without the program name). Help and
// errors come back as a refusal whose text is ready to print.
Checked<ServerOptions> parseServerOptions(const QStringList &arguments);

// The address to bind for a --host value: loopback only (127.0.0.0/8, ::1 or "localhost"), since
// this service is for development and end-to-end tests, not for a network.
Checked<std::string> loopbackAddress(const std::string &host);

// The default state folder for a root: a sibling folder named "<root>-state".
std::filesystem::path defaultStateFor(const std::filesystem::path &root);

} // namespace quorvel::devserver

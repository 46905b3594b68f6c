// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "devserver/Checked.h"

#include <filesystem>

namespace quorvel::devserver {

struct TlsFiles {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

// The self-signed certificate of the loopback service in `dir` ("cert.pem", "key.pem"): made on
// first start, and made again when the one there expires within a day. It names 127.0.0.1, ::1
// and localhost, so a client that trusts this one certificate reaches the service by any of them.
Checked<TlsFiles> ensureSelfSignedCertificate(const std::filesystem::path &dir);

} // namespace quorvel::devserver

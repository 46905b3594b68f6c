// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

namespace quorvel::devserver {

// One line per request on standard error: method, endpoint, HTTP status, the envelope's verdict
// when there is one, and the time taken. Query strings, bodies and share tokens in paths are never
// written, so the log holds no password, token or file content.
void installRequestLog(httplib::Server &server);

// Called by the envelope writer: the verdict of the current request's reply.
void noteOutcome(bool accepted);

// The path as it may appear in the log: the token of /s/ links replaced, control characters
// replaced, long paths cut.
std::string loggablePath(std::string_view path);

} // namespace quorvel::devserver

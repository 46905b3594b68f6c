// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::devserver {

// Must run once before any other function here; false when libsodium cannot start.
bool initSecrets();

// `bytes` random bytes from libsodium, as base64url without padding: safe in URLs, forms and
// share links (no "/", "+" or "=").
std::string randomToken(std::size_t bytes);

enum class HashCost {
    Interactive, // libsodium's interactive limits, for real passwords
    Fast,        // the smallest limits argon2id allows: only for test suites
};

// The cost asked for on the command line, or through QUORVEL_DEVSERVER_FAST_HASH=1.
HashCost hashCost(bool fastFlag);

// An argon2id hash string with its own random salt; empty when hashing failed.
std::string hashPassword(std::string_view password, HashCost cost);

// Checks `password` against a hash made by hashPassword(), in time that depends on the hash's
// parameters and not on where the two differ.
bool verifyPassword(const std::string &hash, std::string_view password);

// A 32-byte BLAKE2b digest of `secret`. Tokens are kept and looked up by their digest, so a
// lookup never compares a guessed token with a real one byte by byte.
std::string digest(std::string_view secret);

} // namespace quorvel::devserver

// SPDX-License-Identifier: Apache-2.0
#include "devserver/Secrets.h"

#include <sodium.h>

#include <cstdlib>
#include <vector>

namespace quorvel::devserver {

// Wraps libsodium for random tokens, password hashes and token digests. Passwords get a slow
// salted hash that carries its own parameters, so verifyPassword() needs no cost argument; random
// tokens need only the fast, unsalted digest().
bool initSecrets() {
    return sodium_init() >= 0;
}

std::string randomToken(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The encoded length counts the closing NUL, which the resize below cuts off: 16 bytes need 23
    // characters here and leave 22.
    std::string text(sodium_base64_ENCODED_LEN(bytes, variant), '\0');
    sodium_bin2base64(text.data(), text.size(), raw.data(), raw.size(), variant);
    text.resize(text.find('\0'));
    sodium_memzero(raw.data(), raw.size());
    return text;
}

HashCost hashCost(bool fastFlag) {
    const char *env = std::getenv("QUORVEL_DEVSERVER_FAST_HASH");
    // Only the exact value 1 counts; anything else keeps the interactive cost.
    if (fastFlag || (env != nullptr && std::string_view(env) == "1"))
        return HashCost::Fast;
    return HashCost::Interactive;
}

std::string hashPassword(std::string_view password, HashCost cost) {
    const bool fast = cost == HashCost::Fast;
    const unsigned long long ops =
        fast ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const std::size_t mem = fast ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    char out[crypto_pwhash_STRBYTES];
    // Fails mainly when the memory for the hash cannot be had, so callers must check for an empty
    // result.
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops, mem,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return out;
}

bool verifyPassword(const std::string &hash, std::string_view password) {
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string digest(std::string_view secret) {
    // The result is raw bytes and may contain NUL or line breaks, so it needs encoding before it
    // goes into a text file.
    std::string out(crypto_generichash_BYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), out.size(),
                       reinterpret_cast<const unsigned char *>(secret.data()), secret.size(),
                       nullptr, 0);
    return out;
}

} // namespace quorvel::devserver

// SPDX-License-Identifier: Apache-2.0
#include "devserver/Certificate.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
namespace fs = std::filesystem;

namespace quorvel::devserver {

namespace {

// Keeps a P-256 key and a certificate signed by that same key as PEM files in one directory.
// ensureSelfSignedCertificate returns the existing pair while the key file is there and the
// certificate has more than a day left. Otherwise it makes a key, has makeCertificate build and
// sign the certificate in memory, and only then replaces the files. The key, the certificate and
// the streams have owning pointers that release them on early returns, and failures reach the
// caller as a refusal.
constexpr long validDays = 397;
constexpr long secondsPerDay = 24 * 60 * 60;

template <auto Free> struct Deleter {
    template <typename T> void operator()(T *p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using FilePtr = std::unique_ptr<FILE, Deleter<std::fclose>>;

// An existing file would keep its old permissions if it were merely truncated, so it is removed
// and created anew with the given mode. A failed unlink is ignored, since the file may simply be
// absent; O_EXCL then fails if anything still holds the path.
FilePtr openForWriting(const fs::path &path, mode_t mode) {
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return nullptr;
    return FilePtr(::fdopen(fd, "w"));
}

bool stillValid(const fs::path &certPath) {
    const FilePtr in(std::fopen(certPath.c_str(), "r"));
    if (!in)
        return false;
    const CertPtr cert(PEM_read_X509(in.get(), nullptr, nullptr, nullptr));
    if (!cert)
        return false;
    time_t soon = time(nullptr) + secondsPerDay;
    // X509_cmp_time gives 0 for a time it cannot read, so testing for more than 0 treats that as
    // expired too.
    return X509_cmp_time(X509_get0_notAfter(cert.get()), &soon) > 0;
}

bool addExtension(X509 *cert, int nid, const char *value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is passed as both issuer and subject. The hash form of the subject key
    // identifier is computed from its public key, so that key must be set before the extension is
    // added.
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr)
        return false;
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

CertPtr makeCertificate(EVP_PKEY *key) {
    CertPtr cert(X509_new());
    // Versions are encoded from zero: 2 means X.509 v3, the version that allows extensions.
    if (!cert || X509_set_version(cert.get(), 2) != 1)
        return nullptr;

    // A random serial: a client that saw an older certificate of ours must not mistake the new
    // one for it.
    BIGNUM *serial = BN_new();
    // At most 127 random bits keep the serial within 16 bytes. BN_to_ASN1_INTEGER writes into the
    // certificate's own serial field, so the BIGNUM is freed whatever the outcome.
    const bool serialSet = serial != nullptr &&
                           BN_rand(serial, 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
                           BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get())) != nullptr;
    BN_free(serial);
    if (!serialSet)
        return nullptr;

    // Starting an hour in the past lets a client whose clock runs slightly behind accept the
    // certificate at once.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), validDays * secondsPerDay);
    X509_set_pubkey(cert.get(), key);

    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("Quorvel devserver"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);

    // The certificate is its own trust anchor: the client adds it as a CA, so it must be allowed
    // to sign itself while still naming the loopback addresses it serves.
    const bool extended =
        addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") &&
        addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") &&
        addExtension(cert.get(), NID_ext_key_usage, "serverAuth") &&
        addExtension(cert.get(), NID_subject_key_identifier, "hash") &&
        addExtension(cert.get(), NID_subject_alt_name,
                     "IP:127.0.0.1,IP:0:0:0:0:0:0:0:1,DNS:localhost");
    // The signature covers everything set above, so signing comes last.
    if (!extended || X509_sign(cert.get(), key, EVP_sha256()) == 0)
        return nullptr;
    return cert;
}

} // namespace

Checked<TlsFiles> ensureSelfSignedCertificate(const fs::path &dir) {
    TlsFiles files{dir / "cert.pem", dir / "key.pem"};
    std::error_code error;
    if (fs::exists(files.key, error) && stillValid(files.certificate))
        return files;

    fs::create_directories(dir, error);
    const KeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        return refuse(u"Cannot make a key for the certificate"_s);
    const CertPtr cert = makeCertificate(key.get());
    if (!cert)
        return refuse(u"Cannot make the certificate"_s);

    // The key is written without a passphrase, so the 0600 mode is what limits reading it to the
    // owner; the certificate holds nothing secret and gets 0644.
    const FilePtr keyOut = openForWriting(files.key, 0600);
    if (!keyOut ||
        PEM_write_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return refuse(u"Cannot write %1"_s.arg(QString::fromStdString(files.key.string())));
    const FilePtr certOut = openForWriting(files.certificate, 0644);
    if (!certOut || PEM_write_X509(certOut.get(), cert.get()) != 1)
        return refuse(u"Cannot write %1"_s.arg(QString::fromStdString(files.certificate.string())));
    return files;
}

} // namespace quorvel::devserver

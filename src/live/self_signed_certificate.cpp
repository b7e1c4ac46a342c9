/*
 * Makes a P-256 key and a certificate signed with that same key, then returns both as PEM text.
 * Each step depends on the one before, and a failure at any of them yields nothing rather than a
 * partial result. The key and certificate stay in owning handles throughout, so early returns
 * release them.
 */
#include "live/self_signed_certificate.h"

#include "live/openssl_handles.h"

#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdint>

namespace tallyhive {
namespace {

constexpr long secondsPerDay = 24 * 3600;

// The certificate is passed as both issuer and subject because it signs itself. X509_add_ext
// stores a copy, so the extension is freed whether or not adding it worked.
bool addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

}  // namespace

std::optional<SelfSignedCertificate> SelfSignedCertificate::make(const Request& request) {
    OpenSslKey key(EVP_EC_gen("P-256"));
    OpenSslCertificate certificate(X509_new());
    if (!key || !certificate) return std::nullopt;
    // A random serial, so no two certificates look alike.
    uint64_t serial = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) != 1) return std::nullopt;
    // Clearing the top bit keeps the serial within 63 bits, so its DER integer needs no extra
    // leading zero byte to stay positive.
    serial >>= 1;
    X509_NAME* name = X509_get_subject_name(certificate.get());
    const auto* commonName = reinterpret_cast<const unsigned char*>(request.commonName.c_str());
    // Version fields count from zero, so 2 means X.509 v3, the version that allows extensions. The
    // issuer is set last because it copies the subject name, which must already hold its CN.
    bool ok = X509_set_version(certificate.get(), 2) == 1 &&
              ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate.get()), serial) == 1 &&
              X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -secondsPerDay) &&
              X509_gmtime_adj(X509_getm_notAfter(certificate.get()), request.validDays * secondsPerDay) &&
              X509_set_pubkey(certificate.get(), key.get()) == 1 &&
              X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, commonName, -1, -1, 0) == 1 &&
              X509_set_issuer_name(certificate.get(), name) == 1;
    if (ok && request.forServers)
        ok = addExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE") &&
             addExtension(certificate.get(), NID_ext_key_usage, "serverAuth");
    // Signing comes after every field and extension, since the signature covers them all.
    // X509_sign returns the signature's size, so success is any positive number.
    if (!ok || X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0) return std::nullopt;
    // The null cipher and password arguments below write the private key unencrypted, so whoever
    // stores the PEM must protect it.
    OpenSslBio certificateBio(BIO_new(BIO_s_mem())), keyBio(BIO_new(BIO_s_mem()));
    if (!certificateBio || !keyBio || PEM_write_bio_X509(certificateBio.get(), certificate.get()) != 1 ||
        PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::nullopt;
    return SelfSignedCertificate{bioBytes(certificateBio.get()), bioBytes(keyBio.get())};
}

}  // namespace tallyhive

#include "live/peer_tls.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>

namespace tallyhive {
namespace {

template <auto release>
struct Releaser {
    template <typename T>
    void operator()(T* object) const {
        release(object);
    }
};
using Key = std::unique_ptr<EVP_PKEY, Releaser<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Releaser<X509_free>>;
using Bio = std::unique_ptr<BIO, Releaser<BIO_free>>;

QByteArray bioBytes(BIO* bio) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, static_cast<qsizetype>(size)) : QByteArray();
}

std::optional<QByteArray> keyPem(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::nullopt;
    return bioBytes(bio.get());
}

std::optional<QByteArray> certificatePem(EVP_PKEY* key) {
    Certificate certificate(X509_new());
    if (!certificate) return std::nullopt;
    // A random serial, so no two runs show the same certificate.
    uint64_t serial = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) != 1) return std::nullopt;
    serial >>= 1;
    X509_NAME* name = X509_get_subject_name(certificate.get());
    static const unsigned char commonName[] = "tallyhive peer";
    bool ok = X509_set_version(certificate.get(), 2) == 1 &&
              ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate.get()), serial) == 1 &&
              X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -24 * 3600) &&
              X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 366L * 24 * 3600) &&
              X509_set_pubkey(certificate.get(), key) == 1 &&
              X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, commonName, -1, -1, 0) == 1 &&
              X509_set_issuer_name(certificate.get(), name) == 1 &&
              X509_sign(certificate.get(), key, EVP_sha256()) > 0;
    if (!ok) return std::nullopt;
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), certificate.get()) != 1) return std::nullopt;
    return bioBytes(bio.get());
}

}  // namespace

std::optional<PeerTls> PeerTls::ephemeral() {
    if (!QSslSocket::supportsSsl() || !QSslSocket::isProtocolSupported(QSsl::TlsV1_3)) return std::nullopt;
    Key key(EVP_EC_gen("P-256"));
    if (!key) return std::nullopt;
    std::optional<QByteArray> keyText = keyPem(key.get());
    std::optional<QByteArray> certificateText = certificatePem(key.get());
    if (!keyText || !certificateText) return std::nullopt;
    QSslKey sslKey(*keyText, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    QSslCertificate sslCertificate(*certificateText, QSsl::Pem);
    if (sslKey.isNull() || sslCertificate.isNull()) return std::nullopt;

    PeerTls tls;
    tls.client = QSslConfiguration::defaultConfiguration();
    tls.client.setProtocol(QSsl::TlsV1_3OrLater);
    tls.client.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.server = tls.client;
    tls.server.setLocalCertificate(sslCertificate);
    tls.server.setPrivateKey(sslKey);
    return tls;
}

}  // namespace tallyhive

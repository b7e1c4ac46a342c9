/*
 * Gives OpenSSL objects unique_ptr owners that call the matching free function, and copies a
 * memory BIO's contents into a QByteArray.
 */
#pragma once

#include <QByteArray>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace tallyhive {

// OpenSSL objects that free themselves.
template <auto release>
struct OpenSslReleaser {
    template <typename T>
    void operator()(T* object) const {
        release(object);
    }
};
using OpenSslKey = std::unique_ptr<EVP_PKEY, OpenSslReleaser<EVP_PKEY_free>>;
using OpenSslCertificate = std::unique_ptr<X509, OpenSslReleaser<X509_free>>;
using OpenSslBio = std::unique_ptr<BIO, OpenSslReleaser<BIO_free>>;

// What a memory BIO holds.
inline QByteArray bioBytes(BIO* bio) {
    // The pointer refers to memory the BIO still owns; the QByteArray copies it, so the result may
    // outlive the BIO.
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, static_cast<qsizetype>(size)) : QByteArray();
}

}  // namespace tallyhive

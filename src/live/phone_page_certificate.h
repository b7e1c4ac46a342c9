#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <optional>

namespace tallyhive {

// The laptop's identity towards the phones' browsers: one self-signed certificate, made on first use
// and kept, so that a phone accepts it once per laptop and not once per session.
struct PhonePageCertificate {
    QSslCertificate certificate;
    QSslKey key;

    // The certificate and key in `folder` ("phone-page-certificate.pem", "phone-page-key.pem"), made
    // there when either is missing, unreadable, not a pair or expired. The key file is readable by
    // its owner only. Absent when this system's TLS cannot make them or the folder cannot hold them.
    static std::optional<PhonePageCertificate> loadOrCreate(const QString& folder);
    // The folder of the user's settings: where loadOrCreate keeps them for this user.
    static QString defaultFolder();

    // SHA-256 of the certificate's DER bytes as upper-case hexadecimal pairs joined by ":".
    QString fingerprint() const;
    // SHA-256 of the public key (SubjectPublicKeyInfo) in Base64: what a browser pins.
    QString publicKeyHash() const;
};

}  // namespace tallyhive

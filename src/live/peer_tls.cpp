/*
 * Makes one key and certificate in memory and builds both ends' TLS settings from them; a failure
 * at any step returns nothing, so a caller gets both configurations or neither.
 */
#include "live/peer_tls.h"

#include "live/self_signed_certificate.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

namespace tallyhive {

std::optional<PeerTls> PeerTls::ephemeral() {
    if (!QSslSocket::supportsSsl() || !QSslSocket::isProtocolSupported(QSsl::TlsV1_3)) return std::nullopt;
    std::optional<SelfSignedCertificate> made = SelfSignedCertificate::make({.commonName = "tallyhive peer"});
    if (!made) return std::nullopt;
    QSslKey sslKey(made->keyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    QSslCertificate sslCertificate(made->certificatePem, QSsl::Pem);
    if (sslKey.isNull() || sslCertificate.isNull()) return std::nullopt;

    PeerTls tls;
    tls.client = QSslConfiguration::defaultConfiguration();
    tls.client.setProtocol(QSsl::TlsV1_3OrLater);
    tls.client.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Copied before the certificate and key are added, so both sides share protocol and verify
    // mode while the client configuration carries no identity.
    tls.server = tls.client;
    tls.server.setLocalCertificate(sslCertificate);
    tls.server.setPrivateKey(sslKey);
    return tls;
}

}  // namespace tallyhive

#pragma once

#include <QByteArray>

#include <optional>
#include <string>

namespace tallyhive {

// A fresh EC P-256 key and a self-signed X.509 certificate for it, both as PEM: the peer link's
// throwaway identity and the phone page's kept one.
struct SelfSignedCertificate {
    QByteArray certificatePem;
    QByteArray keyPem;

    struct Request {
        std::string commonName;
        long validDays = 366;
        // Marks the certificate as a server's and no authority's, which browsers look for.
        bool forServers = false;
    };

    // Valid from a day ago, with a random serial. Absent when this system's TLS cannot make them.
    static std::optional<SelfSignedCertificate> make(const Request& request);
};

}  // namespace tallyhive

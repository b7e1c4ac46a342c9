#include "live/phone_page_certificate.h"

#include "os/atomic_write.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSslSocket>
#include <QStandardPaths>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string_view>
#include <sys/stat.h>

namespace tallyhive {
namespace {

const QString certificateFile = QStringLiteral("phone-page-certificate.pem");
const QString keyFile = QStringLiteral("phone-page-key.pem");
// Long enough to outlast a laptop; the phones trust it by exception, not by date.
constexpr long validDays = 3650;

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

struct Made {
    QByteArray certificatePem, keyPem;
};

std::optional<Made> make() {
    Key key(EVP_EC_gen("P-256"));
    if (!key) return std::nullopt;
    Certificate certificate(X509_new());
    if (!certificate) return std::nullopt;
    uint64_t serial = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) != 1) return std::nullopt;
    serial >>= 1;
    X509_NAME* name = X509_get_subject_name(certificate.get());
    static const unsigned char commonName[] = "Tallyhive Desk";
    bool ok = X509_set_version(certificate.get(), 2) == 1 &&
              ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate.get()), serial) == 1 &&
              X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -24 * 3600) &&
              X509_gmtime_adj(X509_getm_notAfter(certificate.get()), validDays * 24 * 3600) &&
              X509_set_pubkey(certificate.get(), key.get()) == 1 &&
              X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, commonName, -1, -1, 0) == 1 &&
              X509_set_issuer_name(certificate.get(), name) == 1 &&
              addExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE") &&
              addExtension(certificate.get(), NID_ext_key_usage, "serverAuth") &&
              X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0;
    if (!ok) return std::nullopt;
    Bio certificateBio(BIO_new(BIO_s_mem())), keyBio(BIO_new(BIO_s_mem()));
    if (!certificateBio || !keyBio || PEM_write_bio_X509(certificateBio.get(), certificate.get()) != 1 ||
        PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::nullopt;
    return Made{bioBytes(certificateBio.get()), bioBytes(keyBio.get())};
}

// True when the key is the certificate's own.
bool isPair(const QByteArray& certificatePem, const QByteArray& keyPem) {
    Bio certificateBio(BIO_new_mem_buf(certificatePem.constData(), static_cast<int>(certificatePem.size())));
    Bio keyBio(BIO_new_mem_buf(keyPem.constData(), static_cast<int>(keyPem.size())));
    if (!certificateBio || !keyBio) return false;
    Certificate certificate(PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr));
    Key key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    return certificate && key && X509_check_private_key(certificate.get(), key.get()) == 1;
}

std::optional<PhonePageCertificate> fromPem(const QByteArray& certificatePem, const QByteArray& keyPem) {
    PhonePageCertificate out{QSslCertificate(certificatePem, QSsl::Pem),
                             QSslKey(keyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey)};
    if (out.certificate.isNull() || out.key.isNull() || !isPair(certificatePem, keyPem)) return std::nullopt;
    if (out.certificate.expiryDate() <= QDateTime::currentDateTimeUtc().addDays(1)) return std::nullopt;
    return out;
}

std::optional<PhonePageCertificate> load(const QDir& dir) {
    QFile certificate(dir.filePath(certificateFile)), key(dir.filePath(keyFile));
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) return std::nullopt;
    return fromPem(certificate.read(64 * 1024), key.read(64 * 1024));
}

std::string_view view(const QByteArray& bytes) { return {bytes.constData(), static_cast<size_t>(bytes.size())}; }

}  // namespace

std::optional<PhonePageCertificate> PhonePageCertificate::loadOrCreate(const QString& folder) {
    QDir dir(folder);
    if (std::optional<PhonePageCertificate> kept = load(dir)) return kept;
    if (!QSslSocket::supportsSsl() || !dir.mkpath(QStringLiteral("."))) return std::nullopt;
    std::optional<Made> made = make();
    if (!made) return std::nullopt;
    const std::filesystem::path keyPath = QFile::encodeName(dir.filePath(keyFile)).toStdString();
    const std::filesystem::path certificatePath = QFile::encodeName(dir.filePath(certificateFile)).toStdString();
    // The key is written under a umask that leaves it to the user alone, and chmod'ed after for a
    // file system that ignores the umask; the certificate is public.
    const mode_t previous = ::umask(077);
    const std::error_code keyError = writeFileAtomically(keyPath, view(made->keyPem));
    ::umask(previous);
    if (keyError || ::chmod(keyPath.c_str(), 0600) != 0) return std::nullopt;
    if (writeFileAtomically(certificatePath, view(made->certificatePem))) return std::nullopt;
    return fromPem(made->certificatePem, made->keyPem);
}

QString PhonePageCertificate::defaultFolder() {
    // The settings file's own folder: ~/.config/Tallyhive.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Tallyhive");
}

QString PhonePageCertificate::fingerprint() const {
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256);
    QStringList pairs;
    for (char byte : digest) pairs << QStringLiteral("%1").arg(static_cast<uint8_t>(byte), 2, 16, QChar(u'0')).toUpper();
    return pairs.join(u':');
}

QString PhonePageCertificate::publicKeyHash() const {
    return QString::fromLatin1(
        QCryptographicHash::hash(certificate.publicKey().toDer(), QCryptographicHash::Sha256).toBase64());
}

}  // namespace tallyhive

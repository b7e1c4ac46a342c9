/*
 * Keeps one certificate and its EC key as two PEM files and hands them out as Qt objects.
 * loadOrCreate tries the files first; whatever is wrong with them leads to the same answer, a new
 * pair written over both. Stored and new pairs pass the same checks in fromPem, so a returned
 * value holds a parsed, matching pair. The two hashes are computed from the certificate in memory
 * on each call.
 */
#include "live/phone_page_certificate.h"

#include "live/openssl_handles.h"
#include "live/self_signed_certificate.h"
#include "os/atomic_write.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSslSocket>
#include <QStandardPaths>

#include <openssl/pem.h>

#include <memory>
#include <string_view>
#include <sys/stat.h>

namespace tallyhive {
namespace {

const QString certificateFile = QStringLiteral("phone-page-certificate.pem");
const QString keyFile = QStringLiteral("phone-page-key.pem");
// Long enough to outlast a laptop; the phones trust it by exception, not by date.
constexpr long validDays = 3650;

std::optional<SelfSignedCertificate> make() {
    return SelfSignedCertificate::make({.commonName = "Tallyhive Desk", .validDays = validDays, .forServers = true});
}

// True when the key is the certificate's own.
bool isPair(const QByteArray& certificatePem, const QByteArray& keyPem) {
    // The memory BIOs read the caller's bytes without copying them, so both arrays must outlive
    // these handles.
    OpenSslBio certificateBio(BIO_new_mem_buf(certificatePem.constData(), static_cast<int>(certificatePem.size())));
    OpenSslBio keyBio(BIO_new_mem_buf(keyPem.constData(), static_cast<int>(keyPem.size())));
    if (!certificateBio || !keyBio) return false;
    OpenSslCertificate certificate(PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr));
    OpenSslKey key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    return certificate && key && X509_check_private_key(certificate.get(), key.get()) == 1;
}

std::optional<PhonePageCertificate> fromPem(const QByteArray& certificatePem, const QByteArray& keyPem) {
    PhonePageCertificate out{QSslCertificate(certificatePem, QSsl::Pem),
                             QSslKey(keyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey)};
    // Qt parses certificate and key separately and does not compare them, so isPair has to catch a
    // key that belongs to another certificate.
    if (out.certificate.isNull() || out.key.isNull() || !isPair(certificatePem, keyPem)) return std::nullopt;
    // A day's margin: a certificate with 20 hours left counts as expired and is replaced now, one
    // with 30 hours left is kept.
    if (out.certificate.expiryDate() <= QDateTime::currentDateTimeUtc().addDays(1)) return std::nullopt;
    return out;
}

std::optional<PhonePageCertificate> load(const QDir& dir) {
    QFile certificate(dir.filePath(certificateFile)), key(dir.filePath(keyFile));
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) return std::nullopt;
    return fromPem(certificate.read(64 * 1024), key.read(64 * 1024));
}

// Borrows the bytes; valid only while the array lives unchanged.
std::string_view view(const QByteArray& bytes) { return {bytes.constData(), static_cast<size_t>(bytes.size())}; }

}  // namespace

std::optional<PhonePageCertificate> PhonePageCertificate::loadOrCreate(const QString& folder) {
    QDir dir(folder);
    if (std::optional<PhonePageCertificate> kept = load(dir)) return kept;
    if (!QSslSocket::supportsSsl() || !dir.mkpath(QStringLiteral("."))) return std::nullopt;
    std::optional<SelfSignedCertificate> made = make();
    if (!made) return std::nullopt;
    const std::filesystem::path keyPath = QFile::encodeName(dir.filePath(keyFile)).toStdString();
    const std::filesystem::path certificatePath = QFile::encodeName(dir.filePath(certificateFile)).toStdString();
    // The key is written under a umask that leaves it to the user alone, and chmod'ed after for a
    // file system that ignores the umask; the certificate is public.
    const mode_t previous = ::umask(077);
    // The umask belongs to the process, so the result is held until the old mask is back.
    // Returning early from here would leave it in force for files created later.
    const std::error_code keyError = writeFileAtomically(keyPath, view(made->keyPem));
    ::umask(previous);
    if (keyError || ::chmod(keyPath.c_str(), 0600) != 0) return std::nullopt;
    // The key is already replaced at this point. If this write fails, the new key lies beside the
    // old certificate or none, which the next load rejects, so both are made again.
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
    // Each byte goes through uint8_t because char may be signed: 0x9F would otherwise become
    // negative. Small values are padded, so 0x0A gives "0A"; the 32 bytes make 95 characters with
    // the colons.
    for (char byte : digest) pairs << QStringLiteral("%1").arg(static_cast<uint8_t>(byte), 2, 16, QChar(u'0')).toUpper();
    return pairs.join(u':');
}

QString PhonePageCertificate::publicKeyHash() const {
    // Covers the key alone, so unlike the fingerprint it does not depend on the certificate's
    // dates or name.
    return QString::fromLatin1(
        QCryptographicHash::hash(certificate.publicKey().toDer(), QCryptographicHash::Sha256).toBase64());
}

}  // namespace tallyhive

/*
 * Keeps an RSA key pair as two PEM files in one directory and decrypts with the private half. The
 * private key file is the source of truth: loadOrCreate reads it or generates a new one, and the
 * public file is derived from it again whenever the two disagree. File and encoding errors go
 * through fail, which throws a DaemonError with a message, while decrypt reports its failures
 * without one. Copies of a RsaKeyPair share one OpenSSL key through the shared_ptr.
 */
#include "rsa_key_pair.h"

#include "daemon_error.h"

#include "platform/durable/durable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <sys/stat.h>
#include <system_error>

namespace ombrix::daemon {
namespace {

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

// The BIO keeps ownership of the memory it points to, so the bytes are copied and stay valid after
// the BIO is freed.
QByteArray bioContents(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

// OpenSSL queues its errors per thread; clearing them keeps an old entry from being taken for the
// failure of a later call.
[[noreturn]] void fail(const QString& message) {
    ERR_clear_error();
    throw DaemonError(ErrorCode::Internal, message);
}

// Replaced in one step and synced, so no reader and no power cut sees a partial key, and the
// secret is never readable by others, whatever the umask.
void writePrivateFile(const QString& path, const QByteArray& bytes, mode_t mode) {
    const std::string target = QFile::encodeName(path).toStdString();
    ombrix::platform::DurableFile::removeLeftovers(target);
    try {
        ombrix::platform::DurableFile::replace(
            target, std::string_view(bytes.constData(), size_t(bytes.size())), mode);
    } catch (const std::system_error& error) {
        fail(QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(error.what())));
    }
}

std::shared_ptr<EVP_PKEY> readPrivateKey(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    QByteArray pem = file.readAll();
    BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    EVP_PKEY* raw = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    // Wiped before the result is checked, so the failure path below leaves no PEM text in this
    // buffer either.
    OPENSSL_cleanse(pem.data(), size_t(pem.size()));
    if (!raw) fail(QStringLiteral("%1 does not hold a PEM private key").arg(path));
    // Owned from here on, so a throw from the check below frees the key. Larger keys pass: 4096
    // bits is accepted, 1024 is not.
    std::shared_ptr<EVP_PKEY> key(raw, EVP_PKEY_free);
    if (EVP_PKEY_get_base_id(raw) != EVP_PKEY_RSA || EVP_PKEY_get_bits(raw) < RsaKeyPair::kBits)
        fail(QStringLiteral("%1 is not an RSA key of at least %2 bits")
                 .arg(path)
                 .arg(RsaKeyPair::kBits));
    return key;
}

QByteArray publicPem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1)
        fail(QStringLiteral("cannot encode the public key"));
    return bioContents(bio.get());
}

// mkpath also succeeds for a directory that already exists, so the mode is set on that one as
// well.
void ensureKeyDir(const QString& keyDir) {
    if (!QDir().mkpath(keyDir)) fail(QStringLiteral("cannot create %1").arg(keyDir));
    ::chmod(QFile::encodeName(keyDir).constData(), 0700);
}

// A copied or hand-made key file may be readable by others: close it again.
void tightenMode(const QString& path) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    // 077 masks the group and other bits: 0644 leaves 044 and is reset to 0600, while 0600 leaves
    // 0 and is not touched. A failed stat is passed over, and a missing file is then reported by
    // readPrivateKey.
    if (::stat(native.constData(), &st) == 0 && (st.st_mode & 077) != 0 &&
        ::chmod(native.constData(), 0600) != 0)
        fail(QStringLiteral("cannot restrict the mode of %1").arg(path));
}

// Compares whole contents, so a public file left from another private key is replaced, and a
// matching one is not rewritten at each start.
void writePublicFileIfNeeded(const QString& keyDir, EVP_PKEY* key) {
    const QString path = RsaKeyPair::publicKeyPath(keyDir);
    const QByteArray pem = publicPem(key);
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == pem) return;
    writePrivateFile(path, pem, 0644);
}

} // namespace

QString RsaKeyPair::privateKeyPath(const QString& keyDir) {
    return keyDir + QStringLiteral("/rsa_private.pem");
}

QString RsaKeyPair::publicKeyPath(const QString& keyDir) {
    return keyDir + QStringLiteral("/rsa_public.pem");
}

RsaKeyPair RsaKeyPair::load(const QString& keyDir) {
    const QString path = privateKeyPath(keyDir);
    tightenMode(path);
    return RsaKeyPair(readPrivateKey(path));
}

RsaKeyPair RsaKeyPair::loadOrCreate(const QString& keyDir) {
    const QString path = privateKeyPath(keyDir);
    // An existing file that cannot be read or parsed makes load throw; it is not replaced by a new
    // key.
    if (QFileInfo::exists(path)) {
        RsaKeyPair pair = load(keyDir);
        writePublicFileIfNeeded(keyDir, pair.m_key.get());
        return pair;
    }
    ensureKeyDir(keyDir);
    EVP_PKEY* raw = EVP_RSA_gen(kBits);
    if (!raw) fail(QStringLiteral("cannot generate an RSA key pair"));
    std::shared_ptr<EVP_PKEY> key(raw, EVP_PKEY_free);

    // The secure-memory BIO wipes its buffer when freed.
    BioPtr bio(BIO_new(BIO_s_secmem()), BIO_free);
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), raw, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        fail(QStringLiteral("cannot encode the private key"));
    QByteArray pem = bioContents(bio.get());
    // The private file goes first: after a stop between the two writes, the next call finds it and
    // derives the public file from it.
    writePrivateFile(path, pem, 0600);
    OPENSSL_cleanse(pem.data(), size_t(pem.size()));
    writePublicFileIfNeeded(keyDir, raw);
    return RsaKeyPair(std::move(key));
}

QByteArray RsaKeyPair::publicKeyPem() const {
    return publicPem(m_key.get());
}

crypto::SecureBytes RsaKeyPair::decrypt(const QByteArray& ciphertext) const {
    // Each failing step ends in the same exception with an empty text, so a caller cannot tell
    // which one it was.
    auto refuse = [] {
        ERR_clear_error();
        return DaemonError(ErrorCode::DecryptFailed, {});
    };
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new(m_key.get(), nullptr), EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
        throw refuse();
    const auto* in = reinterpret_cast<const unsigned char*>(ciphertext.constData());
    size_t outLength = 0;
    // With a null buffer OpenSSL only reports the largest possible size, 256 bytes for a 2048-bit
    // key. The second call sets outLength to the real length, so a 32-byte message returns 32
    // bytes.
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &outLength, in, size_t(ciphertext.size())) != 1)
        throw refuse();
    crypto::SecureBytes out(outLength);
    if (EVP_PKEY_decrypt(ctx.get(), out.data(), &outLength, in, size_t(ciphertext.size())) != 1)
        throw refuse();
    return crypto::SecureBytes(std::span<const std::uint8_t>(out.data(), outLength));
}

} // namespace ombrix::daemon

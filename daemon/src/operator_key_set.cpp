/*
 * Turns the four encrypted members of set_encrypted_keys into the operator's private keys and
 * their taproot addresses. Each member is Base64-decoded, decrypted with the daemon's RSA key and
 * parsed as a WIF key, and a failure at any of these steps names the member. The set is returned
 * only after the last check has passed, so a caller never sees a partly filled one.
 */
#include "operator_key_set.h"

#include "daemon_error.h"
#include "rsa_key_pair.h"

#include "crypto/segwit.h"
#include "crypto/taproot.h"
#include "crypto/wif.h"

#include <string_view>

namespace ombrix::daemon {
namespace {

constexpr std::string_view kSignetHrp = "tb";

// Each stage has its own error code, so a caller can tell an empty member from bad Base64 and from
// a ciphertext made for another key.
crypto::SecureBytes decryptMember(const RsaKeyPair& rsa, const QString& base64,
                                  const QString& member) {
    if (base64.isEmpty())
        throw DaemonError(ErrorCode::InvalidValue, member + QStringLiteral(" is empty"));
    // Without the abort flag Qt skips invalid characters and would decode a damaged text to other
    // bytes.
    const auto decoded = QByteArray::fromBase64Encoding(
        base64.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        throw DaemonError(ErrorCode::BadBase64, member + QStringLiteral(" is not valid Base64"));
    try {
        return rsa.decrypt(decoded.decoded);
    } catch (const DaemonError&) {
        throw DaemonError(ErrorCode::DecryptFailed,
                          member + QStringLiteral(" cannot be decrypted with this daemon's key "
                                                  "(was it encrypted under get_public_key?)"));
    }
}

} // namespace

// Takes the WIF by value so that it can clear its own buffer once the key is parsed. The view
// points into that buffer and must not be read after the clear().
crypto::SecureBytes decodeTestnetWif(crypto::SecureBytes wif, const QString& member) {
    const std::string_view text(reinterpret_cast<const char*>(wif.data()), wif.size());
    auto decoded = crypto::decodeWif(text);
    wif.clear();
    if (!decoded)
        throw DaemonError(ErrorCode::NotTestnetWif,
                          member + QStringLiteral(" is not a WIF private key"));
    if (decoded->version != crypto::kWifTestnet)
        throw DaemonError(ErrorCode::NotTestnetWif,
                          member + QStringLiteral(" is not a testnet WIF key (version 0xEF)"));
    if (!decoded->compressed)
        throw DaemonError(ErrorCode::NotTestnetWif,
                          member + QStringLiteral(" is not a compressed WIF key"));
    // Moved out, so the key's buffer is handed on rather than copied.
    return std::move(decoded->privateKey);
}

// Members are checked in the order pegin, pegout, splitter, auth, and the first failure ends the
// call. The splitter key is needed only for the comparison and is not part of the result.
OperatorKeySet decryptKeySet(const RsaKeyPair& rsa, const EncryptedKeys& keys) {
    const QString peginName = QStringLiteral("encrypted_pegin_sk");
    const QString pegoutName = QStringLiteral("encrypted_pegout_sk");
    const QString splitterName = QStringLiteral("encrypted_splitter_sk");
    const QString authName = QStringLiteral("encrypted_auth_sk");

    OperatorKeySet set;
    set.peginKey = decodeTestnetWif(decryptMember(rsa, keys.pegin, peginName), peginName);
    set.pegoutKey = decodeTestnetWif(decryptMember(rsa, keys.pegout, pegoutName), pegoutName);
    crypto::SecureBytes splitter =
        decodeTestnetWif(decryptMember(rsa, keys.splitter, splitterName), splitterName);
    set.mainKey = decodeTestnetWif(decryptMember(rsa, keys.auth, authName), authName);
    // Compared as keys: the same WIF encrypts to a different ciphertext each time.
    if (!(splitter == set.mainKey))
        throw DaemonError(ErrorCode::KeyMismatch,
                          splitterName + QStringLiteral(" must hold the same key as ") + authName);
    // The failing key is not named here, unlike in the steps before.
    try {
        set.mainAddress = QString::fromStdString(crypto::taprootAddress(set.mainKey, kSignetHrp));
        set.peginAddress = QString::fromStdString(crypto::taprootAddress(set.peginKey, kSignetHrp));
        set.pegoutAddress =
            QString::fromStdString(crypto::taprootAddress(set.pegoutKey, kSignetHrp));
    } catch (const std::exception&) {
        throw DaemonError(ErrorCode::NotTestnetWif,
                          QStringLiteral("a key cannot be turned into a taproot address"));
    }
    return set;
}

bool isSignetAddress(const QString& address) {
    // Kept in a named variable because the string_view below points into it.
    const QByteArray utf8 = address.toUtf8();
    return crypto::decodeSegwitAddress(kSignetHrp,
                                       std::string_view(utf8.constData(), size_t(utf8.size())))
        .has_value();
}

} // namespace ombrix::daemon

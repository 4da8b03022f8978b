/*
 * Derives the operator's main, deposit and withdraw keys from a mnemonic phrase and stores them in
 * the CommonInfoHelper session. generateWallet passes a new phrase to addressWithMnemonic, which
 * turns it into a seed and a master key for deriveAddress. The class holds no keys itself, and a
 * later call overwrites what the session had.
 */
#include "server/wallet_server.h"

#include "common/common_info_helper.h"
#include "crypto/bip32.h"
#include "crypto/bip39.h"
#include "crypto/segwit.h"
#include "crypto/taproot.h"
#include "crypto/wif.h"

namespace {

// This address prefix and the WIF version below both belong to the test networks and have to
// change together.
constexpr const char* signetHrp = "tb";
constexpr uint8_t testnetWifVersion = 0xEF;

QString hex(std::span<const uint8_t> bytes) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex());
}

} // namespace

WalletServer& WalletServer::instance() {
    static WalletServer server;
    return server;
}

QCoro::Task<> WalletServer::generateWallet() {
    // Nothing here is awaited and a QCoro task starts at once, so the session is already filled
    // when the caller gets the task.
    addressWithMnemonic(QString::fromStdString(ombrix::crypto::generateMnemonic()));
    co_return;
}

void WalletServer::addressWithMnemonic(const QString& mnemonic) {
    CommonInfoHelper::instance().mnemonic = mnemonic;
    // The string_view below points into this array, which has to outlive the call.
    const QByteArray phrase = mnemonic.toUtf8();
    const ombrix::crypto::SecureBytes seed =
        ombrix::crypto::mnemonicToSeed(std::string_view(phrase.constData(), size_t(phrase.size())));
    deriveAddress(ombrix::crypto::masterKeyFromSeed(seed.span()));
}

void WalletServer::deriveAddress(const ombrix::crypto::ExtendedKey& master) {
    namespace crypto = ombrix::crypto;
    CommonInfoHelper& session = CommonInfoHelper::instance();
    // The three keys share m/86'/0'/0'/0: it is derived once, then only the last step per key.
    static constexpr std::uint32_t indices[] = {10000, 10001, 10002};
    const std::vector<crypto::ExtendedKey> nodes =
        crypto::deriveChildren(crypto::derivePath(master, "m/86'/0'/0'/0"), indices);
    // The loop relies on nodes[k] being the child for indices[k].
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const auto priv = nodes[k].privateKey.span();
        const crypto::TaprootKey key = crypto::taprootKey(priv);
        const QString wif = QString::fromStdString(crypto::encodeWif(priv, testnetWifVersion));
        // Witness version 1 marks a taproot output, and the address encodes the output key.
        const QString address =
            QString::fromStdString(crypto::encodeSegwitAddress(signetHrp, 1, key.outputKey));
        if (indices[k] == 10000) {
            session.mainAddress = address;
            session.mainPrivateKey = wif;
            // Takes publicKey, not the outputKey that the address is made from; the other two sets
            // store no public key.
            session.mainPublicKey = hex(key.publicKey);
        } else if (indices[k] == 10001) {
            session.depositAddress = address;
            session.depositPrivateKey = wif;
        } else {
            session.withdrawAddress = address;
            session.withdrawPrivateKey = wif;
        }
    }
}

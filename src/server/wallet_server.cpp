#include "server/wallet_server.h"

#include "common/common_info_helper.h"
#include "crypto/bip32.h"
#include "crypto/bip39.h"
#include "crypto/taproot.h"
#include "crypto/wif.h"

namespace {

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
    addressWithMnemonic(QString::fromStdString(ombrix::crypto::generateMnemonic()));
    co_return;
}

void WalletServer::addressWithMnemonic(const QString& mnemonic) {
    CommonInfoHelper::instance().mnemonic = mnemonic;
    const QByteArray phrase = mnemonic.toUtf8();
    const ombrix::crypto::SecureBytes seed =
        ombrix::crypto::mnemonicToSeed(std::string_view(phrase.constData(), size_t(phrase.size())));
    deriveAddress(ombrix::crypto::masterKeyFromSeed(seed.span()));
}

void WalletServer::deriveAddress(const ombrix::crypto::ExtendedKey& master) {
    CommonInfoHelper& session = CommonInfoHelper::instance();
    for (int i = 10000; i < 10003; ++i) {
        const std::string path = "m/86'/0'/0'/0/" + std::to_string(i);
        const ombrix::crypto::ExtendedKey node = ombrix::crypto::derivePath(master, path);
        const auto priv = node.privateKey.span();
        const QString wif =
            QString::fromStdString(ombrix::crypto::encodeWif(priv, testnetWifVersion));
        const QString address =
            QString::fromStdString(ombrix::crypto::taprootAddress(priv, signetHrp));
        if (i == 10000) {
            session.mainAddress = address;
            session.mainPrivateKey = wif;
            session.mainPublicKey = hex(ombrix::crypto::compressedPublicKey(priv));
        } else if (i == 10001) {
            session.depositAddress = address;
            session.depositPrivateKey = wif;
        } else {
            session.withdrawAddress = address;
            session.withdrawPrivateKey = wif;
        }
    }
}

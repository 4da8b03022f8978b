#pragma once

#include "crypto/secure_bytes.h"

#include <QString>

namespace ombrix::daemon {

class RsaKeyPair;

// The four members of set_encrypted_keys: Base64 RSA ciphertexts of WIF keys.
struct EncryptedKeys {
    QString pegin;
    QString pegout;
    QString splitter;
    QString auth;
};

// The operator's keys, held in memory only, and their signet taproot addresses.
struct OperatorKeySet {
    crypto::SecureBytes mainKey; // auth == splitter
    crypto::SecureBytes peginKey;
    crypto::SecureBytes pegoutKey;
    QString mainAddress;
    QString peginAddress;
    QString pegoutAddress;
};

// Decrypts and checks all four members; throws DaemonError naming the member that failed.
OperatorKeySet decryptKeySet(const RsaKeyPair& rsa, const EncryptedKeys& keys);

// A compressed testnet WIF (version 0xEF) to its 32-byte key; throws DaemonError(NotTestnetWif)
// whose message starts with the member name.
crypto::SecureBytes decodeTestnetWif(crypto::SecureBytes wif, const QString& member);

// True for any valid segwit address on signet/testnet ("tb"), whatever its witness version.
bool isSignetAddress(const QString& address);

} // namespace ombrix::daemon

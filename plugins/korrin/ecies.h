#pragma once

#include "ec_key.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// ECIES on P-256, laid out as the keychain's "cofactor X9.63 SHA-256 AES-GCM":
//   1. an ephemeral P-256 key pair E; Z = cofactor ECDH(E, recipient) (32 bytes, X)
//   2. K = ANSI X9.63 KDF with SHA-256 over Z, shared info = E's public point
//      (65 bytes, 04 || X || Y), 16 bytes long: all 16 are the AES-128 key
//   3. AES-128-GCM under K with a 16-byte all-zero IV and no additional data; the
//      fixed IV is safe because K is new for every message
//   4. ciphertext = E's public point (65) || encrypted bytes || GCM tag (16)
class Ecies {
public:
    struct Result {
        bool ok = false;
        QByteArray data;
        QString error; // why it failed, for the channel's error message
    };

    static Result encrypt(const EcKey& recipientPublic, QByteArrayView plaintext);
    // With a given ephemeral key pair instead of a fresh one: for known-answer tests only.
    static Result encrypt(const EcKey& recipientPublic, QByteArrayView plaintext,
                          const EcKey& ephemeral);
    // data is secret on success: wipe it when done.
    static Result decrypt(const EcKey& recipientPrivate, QByteArrayView ciphertext);

    static constexpr int kPointSize = 65;
    static constexpr int kKeySize = 16;
    static constexpr int kIvSize = 16;
    static constexpr int kTagSize = 16;
};

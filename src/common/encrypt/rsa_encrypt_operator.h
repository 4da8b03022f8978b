#pragma once

#include <QString>

// Encrypts the plaintext (as UTF-8) under an RSA public key given as PEM text, with
// RSAES-PKCS1-v1_5 in one block, and returns standard Base64. Throws
// ombrix::crypto::RsaEncryptError, saying what was wrong, for a key or plaintext it cannot use,
// a weak key included (a modulus under 2048 bits, an exponent of 1 or an even one).
QString encryptOperator(const QString& pem, const QString& plaintext);

#pragma once

#include "korrin/korrin_type_error.h"
#include "platform/channel/platform_exception.h"

#include <QCoro/QCoroTask>
#include <QString>

// The application's side of the channel "korrin" to the key-protection plug-in, on
// the process-wide messenger. Each operation is one call; failures arrive as
// exceptions: PlatformException (the plug-in's code and message),
// MissingPluginException (no plug-in, or it lacks the method) and KorrinTypeError
// (a success value of the wrong type).
class Korrin {
public:
    Korrin() = delete;

    static QCoro::Task<bool> isSecureEnclaveAvailable();
    // A permanent key pair that needs user presence for decryption.
    static QCoro::Task<void> generateKeyPair(QString keyTag);
    // The Base64 ciphertext.
    static QCoro::Task<QString> encrypt(QString keyTag, QString plaintext);
    // Note the order: ciphertext first, unlike encrypt.
    static QCoro::Task<QString> decrypt(QString ciphertext, QString keyTag);
};

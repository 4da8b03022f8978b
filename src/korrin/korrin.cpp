/*
 * Sends each key operation as one method call on the channel and checks the type of the reply. The
 * coroutines get their arguments from the plain helper functions, await invoke() and pass the
 * reply to requireBool or requireText, which throw KorrinTypeError on a mismatch. Nothing is
 * caught here, so exceptions raised by the call reach the awaiting caller.
 */
#include "korrin/korrin.h"

#include "platform/channel/method_channel.h"
#include "platform/channel/standard_codec.h"

#include <QVariantMap>

// Arguments are built outside the coroutine bodies: GCC 12 miscompiles braced
// initialiser lists and QStringLiteral inside coroutines.
namespace {

QCoro::Task<QVariant> invoke(const char* method, const QVariant& arguments = {}) {
    return MethodChannel(&BinaryMessenger::instance(), QStringLiteral("korrin"))
        .invokeMethod(QString::fromLatin1(method), arguments);
}

// The entries go in the order the plug-in's callers list them.
QVariant generateArguments(const QString& keyTag) {
    return QVariant::fromValue(OrderedMap{{
        {QStringLiteral("keyTag"), keyTag},
        {QStringLiteral("requireAuth"), true},
        {QStringLiteral("authPrompt"), QStringLiteral("Authenticate to access encryption keys")},
        {QStringLiteral("storeInKeychain"), true},
    }});
}

QVariant tagged(const QString& keyTag, const QString& name, const QString& value) {
    return QVariant::fromValue(OrderedMap{{{QStringLiteral("keyTag"), keyTag}, {name, value}}});
}

// An invalid variant has no type name, so the error text says "null" for it.
QString typeOf(const QVariant& value) {
    return value.isValid() ? QString::fromLatin1(value.typeName()) : QStringLiteral("null");
}

bool requireBool(const QVariant& value) {
    // The exact type is required because toBool() would convert silently: an empty reply would
    // read as false, as if there were no enclave.
    if (value.typeId() != QMetaType::Bool) {
        throw KorrinTypeError(QStringLiteral("korrin.isSecureEnclaveAvailable returned %1 where "
                                             "a boolean was expected")
                                  .arg(typeOf(value)));
    }
    return value.toBool();
}

QString requireText(const QVariant& value, const char* method) {
    // Without this test an empty reply would become an empty string and pass for a real result.
    if (value.typeId() != QMetaType::QString) {
        throw KorrinTypeError(QStringLiteral("korrin.%1 returned %2 where a text was expected")
                                  .arg(QLatin1String(method), typeOf(value)));
    }
    return value.toString();
}

} // namespace

QCoro::Task<bool> Korrin::isSecureEnclaveAvailable() {
    co_return requireBool(co_await invoke("isSecureEnclaveAvailable"));
}

QCoro::Task<void> Korrin::generateKeyPair(QString keyTag) {
    // The reply's value is dropped, so no type is demanded of it.
    co_await invoke("generateKeyPair", generateArguments(keyTag));
}

QCoro::Task<QString> Korrin::encrypt(QString keyTag, QString plaintext) {
    const QVariant arguments = tagged(keyTag, QString::fromLatin1("plaintext"), plaintext);
    co_return requireText(co_await invoke("encrypt", arguments), "encrypt");
}

QCoro::Task<QString> Korrin::decrypt(QString ciphertext, QString keyTag) {
    // The key tag still goes first in the map, although this method takes it second.
    const QVariant arguments = tagged(keyTag, QString::fromLatin1("ciphertext"), ciphertext);
    co_return requireText(co_await invoke("decrypt", arguments), "decrypt");
}

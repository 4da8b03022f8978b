/*
 * Turns method-channel calls into operations on a key vault, an item store and ECIES, and turns
 * their statuses into channel replies. handle picks a handler by method name; a handler that takes
 * arguments reads them all, checks them once, calls its backend and then answers through
 * MethodResult. Binary data crosses the channel as Base64 text, while secrets held in byte buffers
 * are wiped after use. An absent key or item is a success when deleting, and an absent item reads
 * as a reply without a value.
 */
#include "korrin_plugin.h"

#include "ecies.h"
#include "keychain_status.h"
#include "secret_service_item_store.h"
#include "secret_service_key_vault.h"
#include "strict_base64.h"

#include "platform/channel/method_channel.h"
#include "platform/channel/standard_codec.h"

#include <QVariantMap>

#include <cstdio>
#include <optional>

namespace {

const QString kInvalidArguments = QStringLiteral("INVALID_ARGUMENTS");
const QString kInvalidArgumentsMessage = QStringLiteral("Invalid arguments");

// The only two lines the plug-in prints; neither carries key material or plaintext.
void printLine(const QString& line) {
    // Flushing each line matters when stdout is a pipe or a file, where it would otherwise sit in
    // the buffer.
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Typed access to a call's argument map; any miss leaves ok() false.
class Arguments {
public:
    // Arguments that are not a map start out invalid, and toMap then gives an empty map, so the
    // getters stay usable and simply miss.
    explicit Arguments(const QVariant& arguments)
        : m_valid(arguments.typeId() == QMetaType::QVariantMap), m_map(arguments.toMap()) {}

    // The type must match exactly: a missing key, a null and a number all count as a miss, with no
    // conversion to text. An empty string passes. The invalid mark sticks, so a handler can read
    // everything first and test ok() once, before it touches a backend.
    QString string(const QString& key) {
        const QVariant value = m_map.value(key);
        if (value.typeId() != QMetaType::QString) {
            m_valid = false;
            return {};
        }
        return value.toString();
    }
    // As strict as string(): the number 1 or the text "true" is a miss. The false returned then
    // means nothing until ok() has been checked.
    bool boolean(const QString& key) {
        const QVariant value = m_map.value(key);
        if (value.typeId() != QMetaType::Bool) {
            m_valid = false;
            return false;
        }
        return value.toBool();
    }
    // Leaves m_valid alone, so an absent or wrongly typed value becomes nullopt and the caller
    // picks a default.
    std::optional<QString> optionalString(const QString& key) const {
        const QVariant value = m_map.value(key);
        if (value.typeId() != QMetaType::QString) return std::nullopt;
        return value.toString();
    }
    bool ok() const { return m_valid; }

private:
    bool m_valid;
    QVariantMap m_map;
};

void invalidArguments(MethodResult& result) {
    result.error(kInvalidArguments, kInvalidArgumentsMessage);
}

// Statuses under which the key simply is not there to use.
bool isMissingKey(int status) {
    // Decides which error code decrypt sends. AuthFailed and Internal are left out on purpose of
    // the mapping: with those a key may well exist, so they are reported as a failed decryption.
    return status == KeychainStatus::ItemNotFound || status == KeychainStatus::Decode ||
           status == KeychainStatus::NotAvailable;
}

// Makes deletion repeatable: deleting something twice succeeds both times, because ItemNotFound
// already is the wanted end state.
bool isGone(int status) {
    return status == KeychainStatus::Success || status == KeychainStatus::ItemNotFound;
}

} // namespace

KorrinPlugin::KorrinPlugin(std::shared_ptr<KeyVault> vault, std::shared_ptr<ItemStore> store)
    : m_vault(std::move(vault)), m_store(std::move(store)) {}

void KorrinPlugin::registerWith(PluginRegistrar* registrar) {
    registerWith(registrar, std::make_shared<SecretServiceKeyVault>(),
                 std::make_shared<SecretServiceItemStore>());
}

// The handler captures the shared_ptr, so the plug-in and its two backends live as long as the
// handler does. Passing other backends here, such as MemoryItemStore, changes storage without
// touching the channel code.
void KorrinPlugin::registerWith(PluginRegistrar* registrar, std::shared_ptr<KeyVault> vault,
                                std::shared_ptr<ItemStore> store) {
    const MethodChannel channel(registrar->messenger(), QString::fromLatin1(kChannelName));
    auto plugin = std::make_shared<KorrinPlugin>(std::move(vault), std::move(store));
    channel.setMethodCallHandler(
        [plugin](const MethodCall& call, MethodResult& result) { plugin->handle(call, result); });
}

// Names are compared exactly, including case, and form the contract with the caller: renaming one
// here makes the old name answer notImplemented.
void KorrinPlugin::handle(const MethodCall& call, MethodResult& result) {
    const QString& m = call.method;
    if (m == QLatin1String("isSecureEnclaveAvailable"))
        isSecureEnclaveAvailable(result);
    else if (m == QLatin1String("generateKeyPair"))
        generateKeyPair(call.arguments, result);
    else if (m == QLatin1String("encrypt"))
        encrypt(call.arguments, result);
    else if (m == QLatin1String("decrypt"))
        decrypt(call.arguments, result);
    else if (m == QLatin1String("storeInKeychain"))
        storeInKeychain(call.arguments, result);
    else if (m == QLatin1String("readFromKeychain"))
        readFromKeychain(call.arguments, result);
    else if (m == QLatin1String("deleteFromKeychain"))
        deleteFromKeychain(call.arguments, result);
    else if (m == QLatin1String("deleteKeyPair"))
        deleteKeyPair(call.arguments, result);
    else
        result.notImplemented();
}

void KorrinPlugin::isSecureEnclaveAvailable(MethodResult& result) {
    result.success(m_vault->isAvailable());
}

// All four arguments are required, so authPrompt must be a string even when requireAuth is false.
// With storeInKeychain false the vault makes the key and drops it, and the call still succeeds
// although later lookups will not find that key. Calling again with the same tag adds a key and
// does not replace the earlier one.
void KorrinPlugin::generateKeyPair(const QVariant& arguments, MethodResult& result) {
    Arguments args(arguments);
    const QString keyTag = args.string(QStringLiteral("keyTag"));
    const bool requireAuth = args.boolean(QStringLiteral("requireAuth"));
    const QString authPrompt = args.string(QStringLiteral("authPrompt"));
    const bool storeInKeychain = args.boolean(QStringLiteral("storeInKeychain"));
    if (!args.ok()) return invalidArguments(result);

    const KeyVault::Creation created = m_vault->createKey(keyTag, storeInKeychain, requireAuth);
    if (created.status != KeychainStatus::Success) {
        return result.error(QStringLiteral("KEY_GENERATION_ERROR"),
                            QStringLiteral("Failed to generate key: ") + created.description);
    }
    // The key exists by now, so a prompt that cannot be recorded only prints a warning and the
    // reply remains a success.
    if (requireAuth) {
        const int status = m_vault->setAuthenticationPrompt(keyTag, authPrompt);
        if (status != KeychainStatus::Success) {
            printLine(QStringLiteral("Warning: Could not set authentication context for key: ") +
                      QString::number(status));
        }
    }
    result.success();
}

// Shared by encrypt and decrypt, so both print the same text, for example "Error getting private
// key: -25300" when nothing is stored under the tag.
void KorrinPlugin::printLookupFailure(int status) {
    printLine(QStringLiteral("Error getting private key: ") + QString::number(status));
}

// The key is looked up before the text is examined, so a missing key is reported ahead of
// malformed plaintext.
void KorrinPlugin::encrypt(const QVariant& arguments, MethodResult& result) {
    Arguments args(arguments);
    const QString keyTag = args.string(QStringLiteral("keyTag"));
    const QString plaintext = args.string(QStringLiteral("plaintext"));
    if (!args.ok()) return invalidArguments(result);

    // Public material alone: encrypting never unlocks the store or asks the user.
    const KeyVault::Lookup lookup = m_vault->findPublicKey(keyTag);
    // A failed status is printed and answered with KEY_NOT_FOUND, whatever its cause. A null key
    // with status Success gets the same answer but prints nothing.
    if (lookup.status != KeychainStatus::Success) printLookupFailure(lookup.status);
    if (lookup.status != KeychainStatus::Success || lookup.key.isNull())
        return result.error(QStringLiteral("KEY_NOT_FOUND"),
                            QStringLiteral("Public key not found"));
    // A lone surrogate such as U+D800 has no UTF-8 form. toUtf8 would put a replacement in its
    // place, and decrypting would then return different text from what was sent.
    if (!plaintext.isValidUtf16()) {
        return result.error(QStringLiteral("INVALID_DATA"),
                            QStringLiteral("Cannot convert plaintext to data"));
    }
    // Kept in a named, non-const buffer so that it can be wiped as soon as the sealed copy exists,
    // before either reply is sent.
    QByteArray data = plaintext.toUtf8();
    const Ecies::Result sealed = Ecies::encrypt(lookup.key, data);
    wipe(data);
    if (!sealed.ok) {
        return result.error(QStringLiteral("ENCRYPTION_ERROR"),
                            QStringLiteral("Encryption failed: ") + sealed.error);
    }
    result.success(StrictBase64::encode(sealed.data));
}

// Base64 is decoded before the vault is asked for keys, so malformed input is rejected without the
// user seeing an unlock prompt.
void KorrinPlugin::decrypt(const QVariant& arguments, MethodResult& result) {
    Arguments args(arguments);
    const QString keyTag = args.string(QStringLiteral("keyTag"));
    const QString ciphertext = args.string(QStringLiteral("ciphertext"));
    if (!args.ok()) return invalidArguments(result);
    const std::optional<QByteArray> sealed = StrictBase64::decode(ciphertext);
    if (!sealed) return invalidArguments(result);

    const KeyVault::Keys found = m_vault->findPrivateKeys(keyTag);
    // The status picks the code: ItemNotFound, Decode and NotAvailable become KEY_NOT_FOUND, while
    // AuthFailed and the rest become DECRYPTION_ERROR with the vault's own description.
    if (found.status != KeychainStatus::Success) {
        printLookupFailure(found.status);
        if (!isMissingKey(found.status)) {
            // The keys exist but stayed out of reach: the unlock was refused or failed.
            return result.error(QStringLiteral("DECRYPTION_ERROR"),
                                QStringLiteral("Decryption failed: ") + found.description);
        }
        return result.error(QStringLiteral("KEY_NOT_FOUND"),
                            QStringLiteral("Private key not found"));
    }
    // Saving again adds a key under the same tag: the one that opens the message wins.
    Ecies::Result opened;
    // The vault lists the newest key first, so recent messages usually open on the first try. A
    // wrong key fails the GCM tag check and the loop moves on. With two keys and a message sealed
    // to the older one, the first try fails and the second ends the loop.
    for (const EcKey& key : found.keys) {
        opened = Ecies::decrypt(key, *sealed);
        if (opened.ok) break;
    }
    // The text is that of the last key tried. An empty key list leaves opened at its defaults, so
    // the same error goes out with no detail after the colon.
    if (!opened.ok) {
        return result.error(QStringLiteral("DECRYPTION_ERROR"),
                            QStringLiteral("Decryption failed: ") + opened.error);
    }
    // Bytes that decrypt correctly but are not UTF-8 yield a success without a value, which
    // callers can tell apart from an error. Converting them anyway would silently replace the bad
    // bytes.
    if (StandardCodec::isValidUtf8(opened.data))
        result.success(QString::fromUtf8(opened.data));
    else
        result.success();
    wipe(opened.data);
}

// Removes every key saved under the tag, not just the newest, so messages sealed to the older ones
// can no longer be opened either.
void KorrinPlugin::deleteKeyPair(const QVariant& arguments, MethodResult& result) {
    Arguments args(arguments);
    const QString keyTag = args.string(QStringLiteral("keyTag"));
    if (!args.ok()) return invalidArguments(result);
    const int status = m_vault->deleteKeys(keyTag);
    if (!isGone(status)) {
        return result.error(QStringLiteral("KEY_DELETE_ERROR"),
                            QStringLiteral("Failed to delete key pair: ") +
                                QString::number(status));
    }
    result.success();
}

// add refuses an account and service that already hold an item, which is why the old one is
// removed first. The status of that removal is not examined: if the item is still there, add
// returns DuplicateItem and the call ends in KEYCHAIN_STORE_ERROR.
void KorrinPlugin::storeInKeychain(const QVariant& arguments, MethodResult& result) {
    Arguments args(arguments);
    const QString key = args.string(QStringLiteral("key"));
    const QString value = args.string(QStringLiteral("value"));
    const QString serviceName = args.string(QStringLiteral("serviceName"));
    ItemStore::Options options;
    options.requireAuth = args.boolean(QStringLiteral("requireAuth"));
    options.syncAcrossDevices = args.boolean(QStringLiteral("syncAcrossDevices"));
    if (!args.ok()) return invalidArguments(result);
    // The only optional argument. It is read after the ok() check, and a missing or non-string
    // prompt falls back to this default text; an empty string is kept as given.
    options.authPrompt = args.optionalString(QStringLiteral("authPrompt"))
                             .value_or(QStringLiteral("Authenticate to access this item"));

    // Replace: an earlier item under this account and service goes first.
    m_store->remove(key, serviceName);
    QByteArray data = value.toUtf8();
    const int status = m_store->add(key, serviceName, data, options);
    wipe(data);
    if (status != KeychainStatus::Success) {
        return result.error(QStringLiteral("KEYCHAIN_STORE_ERROR"),
                            QStringLiteral("Failed to store in keychain: ") +
                                QString::number(status));
    }
    result.success();
}

void KorrinPlugin::readFromKeychain(const QVariant& arguments, MethodResult& result) {
    Arguments args(arguments);
    const QString key = args.string(QStringLiteral("key"));
    const QString serviceName = args.string(QStringLiteral("serviceName"));
    if (!args.ok()) return invalidArguments(result);

    ItemStore::Copy copy = m_store->copy(key, serviceName);
    // Nothing stored is an ordinary answer, a success without a value, so callers need no error
    // handling for a first read.
    if (copy.status == KeychainStatus::ItemNotFound) return result.success();
    if (copy.status == KeychainStatus::Success && StandardCodec::isValidUtf8(copy.data)) {
        result.success(QString::fromUtf8(copy.data));
        wipe(copy.data);
        return;
    }
    // Reached when the store reports a failure and also when the item was read but is not UTF-8.
    // In the second case the status is Success, so the message ends in 0.
    wipe(copy.data);
    result.error(QStringLiteral("KEYCHAIN_READ_ERROR"),
                 QStringLiteral("Failed to read from keychain: ") + QString::number(copy.status));
}

// Follows deleteKeyPair: an item that was never there counts as deleted, and other failures report
// the numeric status.
void KorrinPlugin::deleteFromKeychain(const QVariant& arguments, MethodResult& result) {
    Arguments args(arguments);
    const QString key = args.string(QStringLiteral("key"));
    const QString serviceName = args.string(QStringLiteral("serviceName"));
    if (!args.ok()) return invalidArguments(result);
    const int status = m_store->remove(key, serviceName);
    if (!isGone(status)) {
        return result.error(QStringLiteral("KEYCHAIN_DELETE_ERROR"),
                            QStringLiteral("Failed to delete from keychain: ") +
                                QString::number(status));
    }
    result.success();
}

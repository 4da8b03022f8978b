#pragma once

#include "item_store.h"
#include "key_vault.h"

#include "platform/channel/method_call.h"
#include "platform/channel/method_result.h"
#include "platform/channel/plugin_registrar.h"

#include <QString>

#include <memory>

// Answers the channel "korrin": key pairs with ECIES under them, and generic-password
// items. Holds only its two backends; every call is answered before handle() returns.
class KorrinPlugin {
public:
    static constexpr const char* kChannelName = "korrin";

    KorrinPlugin(std::shared_ptr<KeyVault> vault, std::shared_ptr<ItemStore> store);

    // With the Secret Service backends.
    static void registerWith(PluginRegistrar* registrar);
    static void registerWith(PluginRegistrar* registrar, std::shared_ptr<KeyVault> vault,
                             std::shared_ptr<ItemStore> store);

    void handle(const MethodCall& call, MethodResult& result);

private:
    void isSecureEnclaveAvailable(MethodResult& result);
    void generateKeyPair(const QVariant& arguments, MethodResult& result);
    void encrypt(const QVariant& arguments, MethodResult& result);
    void decrypt(const QVariant& arguments, MethodResult& result);
    void storeInKeychain(const QVariant& arguments, MethodResult& result);
    void readFromKeychain(const QVariant& arguments, MethodResult& result);
    void deleteFromKeychain(const QVariant& arguments, MethodResult& result);
    void deleteKeyPair(const QVariant& arguments, MethodResult& result);

    // The line printed when no key could be had under a tag.
    static void printLookupFailure(int status);

    std::shared_ptr<KeyVault> m_vault;
    std::shared_ptr<ItemStore> m_store;
};

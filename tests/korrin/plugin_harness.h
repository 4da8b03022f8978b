#pragma once

#include "item_store.h"
#include "key_vault.h"

#include "platform/channel/binary_messenger.h"
#include "platform/channel/plugin_registrar.h"

#include <QString>
#include <QVariant>

#include <memory>

// What one channel call came back with.
struct Outcome {
    enum Kind { Success, Error, NotImplemented } kind = NotImplemented;
    QVariant value;
    QString code;
    QString message;
    QVariant details;
};

// One KorrinPlugin behind a messenger of its own, reached through the real channel.
class PluginHarness {
public:
    PluginHarness(std::shared_ptr<KeyVault> vault, std::shared_ptr<ItemStore> store);

    Outcome call(const QString& method, const QVariant& arguments = {});
    // Shorthands that fail the test on any reply but success.
    void generate(const QString& tag, bool requireAuth = false, bool permanent = true);
    QString encrypt(const QString& tag, const QString& plaintext);

private:
    BinaryMessenger m_messenger;
    PluginRegistrar m_registrar{&m_messenger, "korrin"};
};

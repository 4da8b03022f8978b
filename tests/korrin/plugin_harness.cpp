/*
 * Puts a plug-in on a messenger of the harness's own and turns each reply into a plain value that
 * a test can compare. The shorthands go through call, which waits for the reply and sorts it by
 * exception type; they add an expectation, so a failed key or encryption is reported where it
 * happens. The channel name must match the registrar's, or calls would find no handler.
 */
#include "plugin_harness.h"

#include "korrin_plugin.h"
#include "wait_for_task.h"

#include "platform/channel/method_channel.h"

#include <QVariantMap>

#include <gtest/gtest.h>

PluginHarness::PluginHarness(std::shared_ptr<KeyVault> vault, std::shared_ptr<ItemStore> store) {
    KorrinPlugin::registerWith(&m_registrar, std::move(vault), std::move(store));
}

Outcome PluginHarness::call(const QString& method, const QVariant& arguments) {
    Outcome outcome;
    try {
        outcome.value =
            waitForTask(MethodChannel(&m_messenger, "korrin").invokeMethod(method, arguments));
        outcome.kind = Outcome::Success;
    } catch (const PlatformException& e) {
        outcome.kind = Outcome::Error;
        outcome.code = e.code;
        outcome.message = e.message;
        outcome.details = e.details;
    } catch (const MissingPluginException&) {
        outcome.kind = Outcome::NotImplemented;
    }
    return outcome;
}

void PluginHarness::generate(const QString& tag, bool requireAuth, bool permanent) {
    const Outcome outcome = call("generateKeyPair", QVariantMap{{"keyTag", tag},
                                                                {"requireAuth", requireAuth},
                                                                {"authPrompt", "Unlock the key"},
                                                                {"storeInKeychain", permanent}});
    EXPECT_EQ(outcome.kind, Outcome::Success)
        << outcome.code.toStdString() << ": " << outcome.message.toStdString();
}

QString PluginHarness::encrypt(const QString& tag, const QString& plaintext) {
    const Outcome outcome = call("encrypt", QVariantMap{{"keyTag", tag}, {"plaintext", plaintext}});
    EXPECT_EQ(outcome.kind, Outcome::Success)
        << outcome.code.toStdString() << ": " << outcome.message.toStdString();
    EXPECT_EQ(outcome.value.typeId(), QMetaType::QString);
    // EXPECT does not stop the function: after an error reply the value is unset, so the caller
    // gets an empty string and goes on.
    return outcome.value.toString();
}

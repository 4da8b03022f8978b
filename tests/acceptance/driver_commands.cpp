/*
 * Turns a JSON array into one operation on the AppDriver and replies with its outcome and the
 * driver's state. run() compares the first element with the command names in turn and returns at
 * the match; a name that matches none reaches the error reply at the end. The session commands
 * work through CommonInfoHelper and StoredSession, while locking the keyring calls libsecret
 * directly.
 */
#include "driver_commands.h"

#include "app_driver.h"
#include "integration_harness.h"
#include "stored_session.h"

#include "common/common_info_helper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>

#include <libsecret/secret.h>

namespace DriverCommands {
namespace {

// Locks the default collection. Without a display no prompter can unlock it again, so only a
// keyring of the process's own may be locked.
bool lockDefaultCollection() {
    // One error variable serves all three calls: each runs only if the one before gave an object,
    // and whatever was set is freed once at the end.
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    bool locked = false;
    if (service) {
        SecretCollection* collection = secret_collection_for_alias_sync(
            service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
        if (collection) {
            GList* objects = g_list_append(nullptr, collection);
            // The call returns how many objects it locked, so 0 counts as failure.
            locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error) > 0;
            // Frees the list's nodes only; the collection's reference is released separately.
            g_list_free(objects);
            g_object_unref(collection);
        }
        g_object_unref(service);
    }
    if (error) g_error_free(error);
    return locked;
}

QJsonObject reply(AppDriver& driver, bool ok, const QJsonValue& value = {}) {
    // A caller's operation runs while the arguments are evaluated, before this body, so the state
    // read here is the one after the command.
    QJsonObject answer = driver.state();
    answer.insert(QStringLiteral("ok"), ok);
    if (!value.isUndefined()) answer.insert(QStringLiteral("value"), value);
    return answer;
}

} // namespace

QJsonObject run(AppDriver& driver, const QJsonArray& command) {
    // Elements that are absent read as defaults: ["state"] gives an empty arg and 15000 ms.
    const QString name = command.at(0).toString();
    const QString arg = command.at(1).toString();
    // A third element that is text, as in "type", also yields 15000 here, and that branch reads
    // the element again as a string.
    const int ms = command.at(2).toInt(15000);
    if (name == QLatin1String("start")) {
        driver.start();
        return reply(driver, true);
    }
    if (name == QLatin1String("quit")) {
        driver.quit();
        return reply(driver, true);
    }
    if (name == QLatin1String("state")) return reply(driver, true);
    if (name == QLatin1String("leaveWelcome")) return reply(driver, driver.leaveWelcome());
    if (name == QLatin1String("finishSetUp")) return reply(driver, driver.finishSetUp());
    if (name == QLatin1String("throughOpenHome")) return reply(driver, driver.throughOpenHome());
    if (name == QLatin1String("advance")) {
        // Read from the command itself, because toString() on a number gives an empty arg.
        driver.advance(command.at(1).toInteger());
        return reply(driver, true);
    }
    if (name == QLatin1String("tap")) return reply(driver, driver.tap(arg));
    if (name == QLatin1String("type"))
        return reply(driver, driver.type(arg, command.at(2).toString()));
    if (name == QLatin1String("paste")) return reply(driver, driver.paste(arg));
    if (name == QLatin1String("text")) return reply(driver, true, driver.text(arg));
    if (name == QLatin1String("shown")) return reply(driver, driver.isShown(arg));
    if (name == QLatin1String("clipboard")) {
        QGuiApplication::clipboard()->setText(arg);
        return reply(driver, true);
    }
    if (name == QLatin1String("shoot")) {
        driver.shoot(arg);
        return reply(driver, true);
    }
    if (name == QLatin1String("waitRoute"))
        return reply(driver, driver.waitUntil([&] { return driver.topRoute() == arg; }, ms));
    // Joining the toasts lets one search find the part in whichever toast holds it.
    if (name == QLatin1String("waitToast"))
        return reply(
            driver, driver.waitUntil([&] { return driver.toasts().join('\n').contains(arg); }, ms));
    if (name == QLatin1String("waitShown"))
        return reply(driver, driver.waitUntil([&] { return driver.isShown(arg); }, ms));
    if (name == QLatin1String("seed")) {
        // save() takes no arguments, so the keys, the operator and the code are set up first.
        integration::deriveSessionKeys();
        CommonInfoHelper::instance().operatorUuid = arg;
        CommonInfoHelper::instance().invitationCode = command.at(2).toString();
        return reply(driver, StoredSession::save());
    }
    if (name == QLatin1String("register")) {
        // The fixture phrase registered with the bridge under this code, then stored.
        integration::deriveSessionKeys();
        // Success is judged by the operatorUuid being filled in; while it is empty, nothing is
        // saved.
        integration::registerOperator(arg);
        return reply(driver,
                     !CommonInfoHelper::instance().operatorUuid.isEmpty() && StoredSession::save());
    }
    if (name == QLatin1String("lockKeyring")) return reply(driver, lockDefaultCollection());
    if (name == QLatin1String("stored")) {
        // With nothing stored the reply is still ok, with an empty object as its value.
        QJsonObject stored;
        const QMap<QString, QString> entries = StoredSession::read();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            stored.insert(it.key(), it.value());
        return reply(driver, true, stored);
    }
    // Built by reply() like the others, so the caller still gets the state beside the error.
    QJsonObject unknown = reply(driver, false);
    unknown.insert(QStringLiteral("error"), QStringLiteral("unknown command ") + name);
    return unknown;
}

} // namespace DriverCommands

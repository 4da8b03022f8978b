/*
 * Exercises method calls from the caller's side through to the handler and back, over an
 * in-process messenger. A call is encoded, handled and answered as bytes, and the caller awaits a
 * task that yields the value or throws. Channels are made as temporaries throughout: the handler
 * registered through one stays with the messenger, and a later one with the same name reaches it.
 * The plugin test adds a registry that installs such handlers by plugin name.
 */
#include "platform/channel/method_channel.h"
#include "platform/channel/plugin_registry.h"

#include "wait_for_task.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

QVariant invoke(BinaryMessenger& messenger, const QString& method, const QVariant& args = {}) {
    // The task is waited for within the same expression, so the temporary channel lives until the
    // result is there.
    return waitForTask(MethodChannel(&messenger, "test").invokeMethod(method, args));
}

TEST(MethodChannelTest, ArgumentsAndResultCrossAsDecodedCopies) {
    BinaryMessenger messenger;
    MethodCall seen;
    MethodChannel(&messenger, "test")
        .setMethodCallHandler([&](const MethodCall& call, MethodResult& result) {
            seen = call;
            // Sending the arguments back checks both directions at once, and the qlonglong shows
            // that a small 64-bit number does not come back as an int.
            result.success(QVariantMap{{"echo", call.arguments}, {"n", qlonglong(1)}});
        });
    const QVariantMap args{{"keyTag", "t"}, {"flag", true}, {"bytes", QByteArray("\x01", 1)}};
    const QVariant value = invoke(messenger, "echo", args);

    EXPECT_EQ(seen.method, "echo");
    EXPECT_EQ(seen.arguments.typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(seen.arguments.toMap(), args);
    EXPECT_EQ(value.toMap().value("echo").toMap(), args);
    EXPECT_EQ(value.toMap().value("n").typeId(), QMetaType::LongLong);
}

TEST(MethodChannelTest, ReplyArrivesOnlyThroughTheEventLoop) {
    BinaryMessenger messenger;
    MethodChannel(&messenger, "test")
        .setMethodCallHandler([](const MethodCall&, MethodResult& result) { result.success(1); });
    auto task = MethodChannel(&messenger, "test").invokeMethod("m");
    // The handler has already been given the call, yet the task stays pending until the event loop
    // runs.
    EXPECT_FALSE(task.isReady());
    EXPECT_EQ(waitForTask(std::move(task)).toInt(), 1);
}

TEST(MethodChannelTest, FailuresBecomeTheMatchingException) {
    BinaryMessenger messenger;
    MethodChannel(&messenger, "test")
        .setMethodCallHandler([](const MethodCall& call, MethodResult& result) {
            if (call.method == "fail")
                result.error("KEY_NOT_FOUND", "Private key not found");
            else if (call.method == "twice") {
                // The first answer settles the call; the error sent after it is ignored.
                result.success("first");
                result.error("LATE", "ignored");
            } else if (call.method == "silent") {
            } else if (call.method == "throws")
                throw std::runtime_error("boom");
            else
                result.notImplemented();
        });

    // Caught by hand rather than with EXPECT_THROW, so that the fields of the exception can be
    // checked.
    try {
        invoke(messenger, "fail");
        ADD_FAILURE() << "expected PlatformException";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code, "KEY_NOT_FOUND");
        EXPECT_EQ(e.message, "Private key not found");
        EXPECT_FALSE(e.details.isValid());
        EXPECT_STRNE(e.what(), "");
    }
    EXPECT_EQ(invoke(messenger, "twice").toString(), "first");
    // A handler that declines, never answers or throws looks to the caller just like a missing
    // plugin; the text "boom" is not passed on as a PlatformException.
    for (const char* method : {"unknown", "silent", "throws"})
        EXPECT_THROW(invoke(messenger, method), MissingPluginException) << method;
    BinaryMessenger empty;
    EXPECT_THROW(invoke(empty, "anything"), MissingPluginException);
}

TEST(MethodChannelTest, MalformedCallBytesAreAnsweredNotImplemented) {
    BinaryMessenger messenger;
    bool handled = false;
    MethodChannel(&messenger, "test")
        .setMethodCallHandler([&](const MethodCall&, MethodResult& result) {
            handled = true;
            result.success();
        });
    // Starts out non-empty, so the final check can tell an empty reply from no reply at all.
    QByteArray reply("unset");
    // Tag 7 announces a string of nine bytes but only the five of "short" follow, so decoding
    // fails before the handler can be called.
    messenger.send("test",
                   QByteArray("\x07\x09"
                              "short",
                              7),
                   [&](const QByteArray& bytes) { reply = bytes; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(handled);
    EXPECT_TRUE(reply.isEmpty());
}

void registerEcho(PluginRegistrar* registrar) {
    // The name is copied into the handler, which then does not need the registrar once
    // registration is over.
    MethodChannel(registrar->messenger(), "echo")
        .setMethodCallHandler([name = registrar->name()](const MethodCall&, MethodResult& result) {
            result.success(name);
        });
}

TEST(PluginRegistryTest, RegistersInProcessPluginsAndReportsMissingLibraries) {
    BinaryMessenger messenger;
    PluginRegistry registry(&messenger);
    // A library that cannot be loaded must leave no entry behind, as the next check confirms.
    EXPECT_FALSE(registry.loadPlugin("/nonexistent/libnothing.so", "nothing"));
    EXPECT_FALSE(registry.hasPlugin("nothing"));

    EXPECT_TRUE(registry.registerPlugin("echo", registerEcho));
    EXPECT_TRUE(registry.hasPlugin("echo"));
    // The answer is the name given to registerPlugin(), which shows that the registrar passed it
    // on.
    EXPECT_EQ(waitForTask(MethodChannel(&messenger, "echo").invokeMethod("hi")).toString(), "echo");
    EXPECT_THROW(waitForTask(MethodChannel(&messenger, "nothing").invokeMethod("hi")),
                 MissingPluginException);
}

} // namespace

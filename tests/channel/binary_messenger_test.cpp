/*
 * Pins down when a BinaryMessenger calls its handler and when it delivers the reply. Sending runs
 * the handler directly, but the reply is queued and reaches the sender only once events are
 * processed. The tests therefore look at the recorder both before and after processEvents().
 */
#include "platform/channel/binary_messenger.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Received {
    int calls = 0;
    QByteArray reply;
};

// The callback shares ownership of the recorder, so a reply that comes late still has somewhere to
// write.
BinaryMessenger::Reply recordInto(std::shared_ptr<Received> received) {
    return [received](const QByteArray& reply) {
        ++received->calls;
        received->reply = reply;
    };
}

TEST(BinaryMessengerTest, HandlerRunsAtOnceButTheReplyWaitsForTheEventLoop) {
    BinaryMessenger messenger;
    QByteArray seen;
    const char* seenData = nullptr;
    messenger.setMessageHandler("c", [&](const QByteArray& message, const auto& reply) {
        seen = message;
        seenData = message.constData();
        reply("pong");
    });
    auto received = std::make_shared<Received>();
    const QByteArray message("ping");
    messenger.send("c", message, recordInto(received));

    EXPECT_EQ(seen, "ping");
    // Comparing addresses detects a shared buffer, which equal contents would hide. The sender's
    // message is still alive, so its address cannot have been reused for a copy.
    EXPECT_NE(seenData, message.constData()) << "the handler must get its own copy";
    EXPECT_EQ(received->calls, 0) << "replies are never delivered re-entrantly";
    QCoreApplication::processEvents();
    EXPECT_EQ(received->calls, 1);
    EXPECT_EQ(received->reply, "pong");
}

TEST(BinaryMessengerTest, EveryMessageGetsExactlyOneReply) {
    struct Case {
        const char* name;
        BinaryMessenger::Handler handler; // empty: no handler at all
        QByteArray expected;
    };
    const Case cases[] = {
        {"no handler", {}, QByteArray()},
        {"answers twice",
         [](const QByteArray&, const BinaryMessenger::Reply& reply) {
             reply("first");
             reply("second");
         },
         "first"},
        {"drops the reply", [](const QByteArray&, const BinaryMessenger::Reply&) {}, QByteArray()},
    };
    // Without a handler, or when the handler drops its reply object, the sender still gets one
    // empty reply; when a handler answers twice, the first answer counts.
    for (const Case& c : cases) {
        BinaryMessenger messenger;
        messenger.setMessageHandler("c", c.handler);
        auto received = std::make_shared<Received>();
        messenger.send("c", "m", recordInto(received));
        EXPECT_EQ(received->calls, 0) << c.name;
        QCoreApplication::processEvents();
        // A second pass would deliver a further reply if one had been queued during the first.
        QCoreApplication::processEvents();
        EXPECT_EQ(received->calls, 1) << c.name;
        EXPECT_EQ(received->reply, c.expected) << c.name;
    }
}

TEST(BinaryMessengerTest, RemovedHandlerAndDestroyedMessengerAreSafe) {
    auto received = std::make_shared<Received>();
    {
        BinaryMessenger messenger;
        messenger.setMessageHandler("c", [](const QByteArray&, const auto& reply) { reply("x"); });
        // Setting an empty handler removes the one registered before.
        messenger.setMessageHandler("c", {});
        EXPECT_FALSE(messenger.hasMessageHandler("c"));
        // A message without a handler is still owed an empty reply, so one is pending when the
        // messenger is destroyed at the end of this block.
        messenger.send("c", "m", recordInto(received));
    }
    // The messenger went away with the reply still queued: it is dropped, not delivered.
    QCoreApplication::processEvents();
    EXPECT_EQ(received->calls, 0);
}

} // namespace

// The plain words for a home folder that fills up or turns read-only: said once per change, in
// a toast that waits for the screen to be free of others, and the log; signalled.
#include "common/home_storage_watch.h"
#include "core_fixture.h"

#include <QSignalSpy>

namespace {

class FakeHomeStorage : public HomeStorage {
public:
    State state() override { return now; }
    State now = State::Writable;
};

class HomeStorageWatchTest : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        HomeStorage::setInstance(&storage);
    }
    void TearDown() override {
        HomeStorage::setInstance(nullptr);
        CoreFixture::TearDown();
    }
    FakeHomeStorage storage;
    QObject owner;
};

TEST_F(HomeStorageWatchTest, SaysEachChangeOnceAndWhenTheHomeCanBeWrittenAgain) {
    HomeStorageWatch& watch = HomeStorageWatch::instance();
    QSignalSpy changes(&watch, &HomeStorageWatch::changed);
    watch.start(&owner);
    EXPECT_TRUE(toasts.events.isEmpty()) << "a writable home is not news";

    storage.now = HomeStorage::State::Full;
    scheduler.advance(14999);
    EXPECT_TRUE(toasts.events.isEmpty()) << "it looks every 15 s";
    scheduler.advance(1);
    EXPECT_EQ(toasts.events, QStringList{"error:The home folder is full: the operator cannot "
                                         "save its work. Free some space."});
    scheduler.advance(15000 * 10);
    EXPECT_EQ(toasts.events.size(), 1) << "said once while it stays full";

    storage.now = HomeStorage::State::ReadOnly;
    EXPECT_EQ(watch.check(), HomeStorage::State::ReadOnly);
    EXPECT_EQ(toasts.events.last(),
              "error:The home folder is read-only: the operator cannot save its work. Make it "
              "writable again.");

    storage.now = HomeStorage::State::Writable;
    scheduler.advance(15000);
    EXPECT_EQ(toasts.events.last(), "info:The home folder can be written again.");
    EXPECT_EQ(toasts.events.size(), 3);
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes.last().at(0).value<HomeStorage::State>(), HomeStorage::State::Writable);
}

// A toast or a loading overlay on screen is never cut short: the word waits for a later look.
// Told without a toast (the set-up screen says it under its card), nothing follows in a toast.
TEST_F(HomeStorageWatchTest, AToastWaitsUntilNothingElseIsOnScreen) {
    HomeStorageWatch& watch = HomeStorageWatch::instance();
    watch.start(&owner);
    toasts.showing = true;
    storage.now = HomeStorage::State::Full;
    scheduler.advance(15000 * 3);
    EXPECT_TRUE(toasts.events.isEmpty());
    toasts.showing = false;
    scheduler.advance(15000);
    EXPECT_EQ(toasts.events, QStringList{"error:The home folder is full: the operator cannot "
                                         "save its work. Free some space."});

    storage.now = HomeStorage::State::ReadOnly;
    EXPECT_EQ(watch.check(false), HomeStorage::State::ReadOnly);
    scheduler.advance(15000 * 3);
    EXPECT_EQ(toasts.events.size(), 1);
}

TEST_F(HomeStorageWatchTest, AHomeFullAtTheStartIsSaidAtOnceAndTheWatchEndsWithItsOwner) {
    storage.now = HomeStorage::State::Full;
    {
        QObject shortLived;
        HomeStorageWatch::instance().start(&shortLived);
        EXPECT_EQ(toasts.errors().size(), 1);
    }
    storage.now = HomeStorage::State::Writable;
    scheduler.advance(15000 * 4);
    EXPECT_EQ(toasts.events.size(), 1) << "nobody looks once the window has gone";
}

} // namespace

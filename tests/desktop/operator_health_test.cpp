/*
 * Feeds facts straight into OperatorHealth and checks what it makes of them: one state with its
 * text, the changed signal, and desktop notices. Facts are remembered between calls, and several
 * notices come from comparing a new fact with earlier ones, so the order of calls within a case
 * matters. The run status is held by CommonInfoHelper, not by OperatorHealth. Both are singletons,
 * which is why the table tests clear the two of them before each case.
 */
#include "common/common_info_helper.h"
#include "common/detached.h"
#include "common/operator_health.h"
#include "core_fixture.h"

#include <QSignalSpy>
#include <functional>

namespace {

using State = OperatorHealth::State;
using Peer = OperatorHealth::Peer;

class OperatorHealthTest : public CoreFixture {
public: // the cases' lambdas drive the fixture
    OperatorHealth& health = OperatorHealth::instance();
    void runStatus(OPERATOR_RUN_STATUE status) {
        CommonInfoHelper::instance().setRunStatus(status);
    }
    void running() { runStatus(OPERATOR_RUN_STATUE::OPERATOR_RUN); }
};

TEST_F(OperatorHealthTest, OneStateByPrecedenceWithItsText) {
    struct Case {
        const char* name;
        std::function<void(OperatorHealthTest&)> facts;
        State state;
        const char* text;
    };
    // Together the cases fix the precedence: DaemonEnded over Slashed over PeerUnreachable over
    // the run state. The lower facts stay set while a higher one hides them, as when a peer
    // answers again and "Operator running" is back.
    const Case cases[] = {
        {"nothing known", [](auto&) {}, State::NotRunning, "Operator not running"},
        {"running", [](auto& t) { t.running(); }, State::Running, "Operator running"},
        {"paused", [](auto& t) { t.runStatus(OPERATOR_RUN_STATUE::OPERATOR_PAUSE); }, State::Paused,
         "Operator paused"},
        {"a peer unreachable outranks the run state",
         [](auto& t) {
             t.running();
             t.health.peerAnswered(Peer::Explorer, false);
         },
         State::PeerUnreachable, "Cannot reach the block explorer"},
        {"every unreachable peer is named",
         [](auto& t) {
             // The text joins the names with a comma and a final "and", in the order bridge,
             // daemon, explorer.
             t.health.peerAnswered(Peer::Bridge, false);
             t.health.peerAnswered(Peer::Daemon, false);
             t.health.peerAnswered(Peer::Explorer, false);
         },
         State::PeerUnreachable,
         "Cannot reach the bridge, the operator daemon and the block explorer"},
        {"a later reply clears the peer",
         [](auto& t) {
             t.running();
             t.health.peerAnswered(Peer::Bridge, false);
             t.health.peerAnswered(Peer::Bridge, true);
         },
         State::Running, "Operator running"},
        {"slashed outranks an unreachable peer",
         [](auto& t) {
             t.running();
             t.health.peerAnswered(Peer::Daemon, false);
             t.health.slashedSeen(true);
         },
         State::Slashed, "Security deposit slashed"},
        {"a daemon that ended outranks everything",
         [](auto& t) {
             t.health.slashedSeen(true);
             t.health.daemonEnded(true);
         },
         State::DaemonEnded, "Operator daemon ended"},
        {"a new start clears the end",
         [](auto& t) {
             t.running();
             t.health.daemonEnded(true);
             t.health.daemonStarted();
         },
         State::Running, "Operator running"},
        {"the kill of a logout is no fault",
         [](auto& t) {
             t.health.daemonStarted();
             // false marks an end that was expected, so it does not lead to DaemonEnded.
             t.health.daemonEnded(false);
         },
         State::NotRunning, "Operator not running"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fresh helper clears the run status and reset() clears the remembered facts. Without
        // them a fact such as slashed would carry over and outrank what the next case sets.
        CommonInfoHelper::instance() = CommonInfoHelper();
        health.reset();
        c.facts(*this);
        EXPECT_EQ(health.state(), c.state);
        EXPECT_EQ(health.describe(), c.text);
    }
}

TEST_F(OperatorHealthTest, TellsItsViewOnlyWhatChanged) {
    QSignalSpy changed(&health, &OperatorHealth::changed);
    // The second call of each pair repeats a known fact and emits nothing, so the count is 1 after
    // the run status and 2 after the bridge.
    running();
    running();
    EXPECT_EQ(changed.count(), 1);
    health.peerAnswered(Peer::Bridge, false);
    health.peerAnswered(Peer::Bridge, false);
    EXPECT_EQ(changed.count(), 2);
    // Same state, another text.
    health.peerAnswered(Peer::Daemon, false);
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(OperatorHealthTest, EachEventIsNotifiedOnce) {
    struct Case {
        const char* name;
        std::function<void(OperatorHealthTest&)> events;
        QStringList notified;
    };
    const Case cases[] = {
        {"two run scripts ended by one kill, then a restarted daemon that ends",
         [](auto& t) {
             // The second end in a row is silent. daemonStarted() arms the notice again, which
             // gives two notices for three ends.
             t.health.daemonEnded(true);
             t.health.daemonEnded(true);
             t.health.daemonStarted();
             t.health.daemonEnded(true);
         },
         {"Operator daemon ended", "Operator daemon ended"}},
        {"an expected end", [](auto& t) { t.health.daemonEnded(false); }, {}},
        {"slashed once per change",
         [](auto& t) {
             // Notices come at the first and the fourth value, where the fact turns from false to
             // true. The repeats after them are silent.
             for (bool slashed : {true, true, false, true, true})
                 t.health.slashedSeen(slashed);
         },
         {"Security deposit slashed", "Security deposit slashed"}},
        {"a stake that confirms while watched; failed queries and a flicker in between",
         [](auto& t) {
             // The notice comes at the fifth value, when STAKE_ING has turned into STAKE_ED.
             // STAKE_NON does not break that sequence, and the later step back to STAKE_ING and on
             // to STAKE_ED does not confirm the same stake again.
             for (STAKE_STATUS s :
                  {STAKE_STATUS::STAKE_TO_BE, STAKE_STATUS::STAKE_ING, STAKE_STATUS::STAKE_NON,
                   STAKE_STATUS::STAKE_ING, STAKE_STATUS::STAKE_ED, STAKE_STATUS::STAKE_NON,
                   STAKE_STATUS::STAKE_ED, STAKE_STATUS::STAKE_ING, STAKE_STATUS::STAKE_ED})
                 t.health.stakeStatusSeen(s);
         },
         {"Stake confirmed"}},
        {"stake, quit and stake again",
         [](auto& t) {
             // The unstake in between makes the second confirmation a new one, unlike the flicker
             // in the case above.
             for (STAKE_STATUS s :
                  {STAKE_STATUS::STAKE_ING, STAKE_STATUS::STAKE_ED, STAKE_STATUS::UNSTAKE_SUBMITTED,
                   STAKE_STATUS::UNSTAKE_ED, STAKE_STATUS::STAKE_ING, STAKE_STATUS::STAKE_ED})
                 t.health.stakeStatusSeen(s);
         },
         {"Stake confirmed", "Unstake complete", "Stake confirmed"}},
        {"a stake confirmed or unstaked before this run is no news",
         [](auto& t) {
             // A first status has nothing to be compared with, so it brings no notice. loggedOut()
             // makes the next status a first one again.
             t.health.stakeStatusSeen(STAKE_STATUS::STAKE_ED);
             t.health.stakeStatusSeen(STAKE_STATUS::STAKE_ED);
             t.health.loggedOut();
             t.health.stakeStatusSeen(STAKE_STATUS::UNSTAKE_ED);
         },
         {}},
        {"a quit followed to its end",
         [](auto& t) {
             // The repeated UNSTAKE_ED at the end adds no second notice.
             for (STAKE_STATUS s :
                  {STAKE_STATUS::PEGOUT_TO_BE_FINISHED, STAKE_STATUS::UNSTAKE_SUBMITTED,
                   STAKE_STATUS::UNSTAKE_ED, STAKE_STATUS::UNSTAKE_ED})
                 t.health.stakeStatusSeen(s);
         },
         {"Unstake complete"}},
        {"the main balance falls below 0.5 while running, and again after a refill",
         [](auto& t) {
             // Traced: 0.6 and 0.5 are not below the limit, 0.45 notifies, 0.3 is still the same
             // fall, 0.8 arms the notice again and 0.2 notifies a second time.
             t.health.mainBalanceSeen(0.7);
             t.running();
             for (double coins : {0.6, 0.5, 0.45, 0.3, 0.8, 0.2})
                 t.health.mainBalanceSeen(coins);
         },
         {"Main balance low", "Main balance low"}},
        {"a low balance while not running waits for the run",
         [](auto& t) {
             t.health.mainBalanceSeen(0.3); // never above: nothing fell
             t.health.mainBalanceSeen(0.9);
             t.runStatus(OPERATOR_RUN_STATUE::OPERATOR_PAUSE);
             // The fall from 0.9 to 0.2 happens during a pause and stays silent. The same 0.2 seen
             // once the operator runs brings the notice, so a fall must not be marked as reported
             // while paused.
             t.health.mainBalanceSeen(0.2);
             t.running();
             t.health.mainBalanceSeen(0.2);
         },
         {"Main balance low"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommonInfoHelper::instance() = CommonInfoHelper();
        health.reset();
        // The recorder belongs to the fixture and outlives a case, so the notices of the previous
        // one are dropped before the events run.
        notifications.notices.clear();
        c.events(*this);
        EXPECT_EQ(notifications.summaries(), c.notified);
    }
}

TEST_F(OperatorHealthTest, NoticesSayWhatHappenedWithTheAmounts) {
    // The amount counts units of 1e-8: 250000 is shown as 0.0025.
    health.periodCompleted(250000);
    health.periodCompleted(std::nullopt);
    // 0.9 first, so that 0.42 is a fall below 0.5; the run status has to be set before the second
    // value.
    health.mainBalanceSeen(0.9);
    running();
    health.mainBalanceSeen(0.42);
    health.daemonEnded(true);
    // Stops the test here if a notice is missing, as the indexes below would run past the end.
    ASSERT_EQ(notifications.notices.size(), 4u);
    EXPECT_EQ(notifications.notices[0].summary, "Operator period completed");
    EXPECT_TRUE(notifications.notices[0].body.endsWith(
        "You earned 0.0025 rEZE in your last operator period."));
    // Without the daemon's earnings the period is still reported, without an amount.
    EXPECT_EQ(notifications.notices[1].body,
              "The ongoing deposits are complete and the operator has paused.");
    EXPECT_TRUE(notifications.notices[2].body.startsWith(
        "The main wallet holds 0.42 BTC, less than the 0.5 BTC needed"));
    EXPECT_EQ(notifications.notices[2].urgency, DesktopNotice::Urgency::Critical);
    EXPECT_EQ(notifications.notices[3].urgency, DesktopNotice::Urgency::Critical);
}

TEST_F(OperatorHealthTest, LogoutForgetsWhatBelongedToTheIdentity) {
    running();
    health.slashedSeen(true);
    health.peerAnswered(Peer::Bridge, false);
    health.stakeStatusSeen(STAKE_STATUS::STAKE_ING);
    // The test does not wait for the logout to finish, so OperatorHealth has to be cleared in the
    // part that runs before the task first suspends.
    startDetached(CommonInfoHelper::instance().logout());
    EXPECT_EQ(health.state(), State::NotRunning);
    // The next identity's first stake status is no change; its slashing is news.
    health.stakeStatusSeen(STAKE_STATUS::STAKE_ED);
    health.slashedSeen(true);
    // Had STAKE_ING survived the logout, STAKE_ED would have added "Stake confirmed". Had the
    // slashing survived, the second slashedSeen(true) would have been a silent repeat.
    EXPECT_EQ(notifications.summaries(),
              (QStringList{"Security deposit slashed", "Security deposit slashed"}));
}

} // namespace

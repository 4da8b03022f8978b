/*
 * Drives a DevnetState through the life of a bridge operator and checks what it reports after each
 * move: invitation, registration, stake, tasks, unstake, withdrawal and slashing. Nothing here
 * waits on a clock; the tests call advance() to move stakes on and bring in tasks, so the number
 * of advance() calls before a check matters. Refusals are read from errorCode, or from a "failed"
 * status in the value when an invitation code or a registered address is turned down. Balances are
 * compared to exact amounts throughout, so a movement that is lost or made twice shows up. A
 * separate test covers the signet address checks that registration, funding and withdrawal depend
 * on.
 */
#include "devnet_state.h"
#include "signet_address.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace devnet;

namespace {

// Valid signet taproot addresses (bech32m, 32-byte programs).
const char* const kTaproot[] = {
    "tb1phfgqgu8xrr444j42c76e780nnw37tlzucepf5qencw0x0jvpcdts3malla",
    "tb1pqrguc0dyznn4rwhjxewhkfzdhqr069uhs0q29x3qxv5exzh26mlqz4yv6x",
    "tb1p26kumuhf2kly4ra9h4y5pu72fjt5wkpjakhh6vt78xpvpu50r5sqm7g780",
    "tb1pfs5tyuxmdgd8wel2m7sv8uwrquhvjy9lzfwddtdccep28ytk39yssjyd92",
    "tb1pw05fhzllguv34uhzvc0rvlkfuk3pn8k2005pqq4tcn0aa2u9wn3quu25uy",
    "tb1pv3483jz5yvx6sk8f3yw8hw6hz0k7p6qcahdf83aga90shnr7zmlq65ru9f",
    "tb1pht0n27sdfdav6dagw2974tmjul5dqpxf2sgupkgqxnyk7wsyckuqdzseya",
};
// A valid signet address that is not a taproot key: registration refuses it as an operator
// address, while funding and withdrawal accept it.
const char* const kSegwitV0 = "tb1q94c3vs4hy6cygqtz0j5lhtpj7hy9xra36gp4cd";
// Has the accepted form of a compressed key: the prefix 02 and 64 hex digits, 66 characters in
// all. The malformed keys in the registration test each depart from this form in one way.
const QString kPubKey = QStringLiteral("02") + QString(64, QLatin1Char('a'));
// Equals the stake the fixture's state asks for: one unit less is refused, and funding exactly
// this much leaves a main balance of 0 after staking.
constexpr qint64 kCoin = 100000000;

// The index must be 0 to 6, the entries of kTaproot; it is not checked here.
QString addr(int i) {
    return QString::fromLatin1(kTaproot[i]);
}

// A missing key or a value that is not a string gives an empty QString instead of an error, so a
// comparison with an expected word fails cleanly.
QString str(const DevnetResult& r, const char* key) {
    return r.value.toObject().value(QLatin1String(key)).toString();
}

// A devnet with one registered operator (main, pegin, pegout = addresses 0, 1, 2).
class DevnetStateTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no stake, balance or invitation carries
    // over from one test to the next.
    DevnetState state{DevnetState::kDefaultStakeAmount, 7u};
    QString main = addr(0), pegin = addr(1), pegout = addr(2);

    // Registers three consecutive addresses starting at first, so first may be at most 4, and two
    // operators need starts at least 3 apart to share no address. EXPECT is used because the
    // ASSERT macros need a function returning void; after a failure the id is simply read as 0.
    int registerOperator(int first = 0) {
        const QString code = state.createInvitation();
        const DevnetResult r =
            state.registerOperator({code, addr(first), addr(first + 1), addr(first + 2), kPubKey});
        // The status is checked as well as ok(), because a code that is turned down is reported as
        // "failed" inside the value.
        EXPECT_TRUE(r.ok()) << r.errorMessage.toStdString();
        EXPECT_EQ(str(r, "status"), "success");
        return r.value.toObject().value("data").toObject().value("operator_id").toInt();
    }

    // Needs a registered main operator without a running stake. The two advances go from
    // StakeSubmitted over StakeConfirmed to CommitteeSigned, and the whole deposit is taken, so a
    // main balance of 0 is 0 again afterwards. A failing ASSERT leaves this helper but not the
    // test that called it.
    void stakeToCommitteeSigned() {
        ASSERT_TRUE(state.fund(main, kCoin).ok());
        ASSERT_TRUE(state.stake(main, pegin, pegout).ok());
        state.advance();
        state.advance();
        ASSERT_EQ(state.stakeStatus(main), StakeStatus::CommitteeSigned);
    }

    // Reads the open tasks of main and of no other operator. The default is the largest count
    // fetchTasks accepts; one more is an invalid parameter. Fetching does not use tasks up, so
    // repeated calls see the same open ones.
    QJsonArray tasks(int max = DevnetState::kMaxFetch) {
        const DevnetResult r = state.fetchTasks(main, max);
        EXPECT_TRUE(r.ok()) << r.errorMessage.toStdString();
        return r.value.toArray();
    }
};

TEST(SignetAddressTest, ChecksBech32mAndWitnessShape) {
    struct Case {
        QString text;
        bool segwit;
        bool taproot;
    };
    const QString good = addr(0);
    QString flipped = good;
    // Picks a replacement that differs from whatever stands there, so the text really changes.
    // Here the character is '8' and becomes 'q', a single substitution that the checksum must
    // catch.
    flipped[10] = flipped[10] == QLatin1Char('q') ? QLatin1Char('p') : QLatin1Char('q');
    // The rows vary checksum, network prefix, program length, letter case and text length one by
    // one. Bech32 allows all upper or all lower case but no mixture, which is why the fully
    // upper-case address passes the first check and the half upper-case one passes neither.
    const Case cases[] = {
        {good, true, true},
        {good.toUpper(), true, false}, // valid, but taproot keys are kept lower-case
        {QString::fromLatin1(kSegwitV0), true, false},
        // version 1 with a bech32 (not bech32m) checksum
        {QStringLiteral("tb1phfgqgu8xrr444j42c76e780nnw37tlzucepf5qencw0x0jvpcdtsy8dn6l"), false,
         false},
        // mainnet hrp
        {QStringLiteral("bc1phfgqgu8xrr444j42c76e780nnw37tlzucepf5qencw0x0jvpcdtsxnts9j"), false,
         false},
        // version 1 with a 20-byte program: a valid address, not a taproot key
        {QStringLiteral("tb1p587wgd3c2nlc3r8lfw88sawkqrpxsgusum9gle"), true, false},
        {flipped, false, false},
        {good.left(30) + good.mid(30).toUpper(), false, false},
        {good.chopped(1), false, false},
        {QStringLiteral("tb1p") + QString(58, QLatin1Char('q')), false, false},
        {QString(), false, false},
        {QStringLiteral("tb1"), false, false},
        {QStringLiteral("not an address"), false, false},
    };
    for (const auto& c : cases) {
        // Both checks run on each row, because an address can pass the first and fail the second:
        // version 0, a 20-byte program, or upper case.
        EXPECT_EQ(isSignetAddress(c.text), c.segwit) << c.text.toStdString();
        EXPECT_EQ(isSignetTaprootAddress(c.text), c.taproot) << c.text.toStdString();
    }
    // Normalizing yields the lower-case form, which lets balances be kept under one spelling of an
    // address.
    EXPECT_EQ(normalizeSignetAddress(good.toUpper()), good);
}

TEST_F(DevnetStateTest, InvitationWalksFromValidToRegistered) {
    const QString code = state.createInvitation();
    EXPECT_TRUE(QRegularExpression("^[A-Z0-9]{6}$").match(code).hasMatch()) << code.toStdString();

    DevnetResult status = state.invitationStatus(code);
    EXPECT_EQ(str(status, "status"), "valid");
    EXPECT_EQ(str(status, "message"), "Invitation code is valid");

    const DevnetResult reg = state.registerOperator({code, main, pegin, pegout, kPubKey});
    ASSERT_TRUE(reg.ok());
    const int id = reg.value.toObject().value("data").toObject().value("operator_id").toInt();
    // Also rules out a missing field, since toInt() would give 0 for it.
    EXPECT_GT(id, 0);

    status = state.invitationStatus(code);
    EXPECT_EQ(str(status, "status"), "registered");
    const QJsonObject addresses = status.value.toObject().value("addresses").toObject();
    EXPECT_EQ(addresses.value("operator_id").toInt(), id);
    EXPECT_EQ(addresses.value("auth_address").toString(), main);
    EXPECT_EQ(addresses.value("pegin_address").toString(), pegin);
    EXPECT_EQ(addresses.value("pegout_address").toString(), pegout);

    // A used code, an unknown one, a revoked one and a second code for the same address all fail.
    DevnetResult again = state.registerOperator({code, addr(3), addr(4), addr(5), kPubKey});
    // Addresses 3 to 5 belong to nobody yet, so the used code is the one reason left to refuse.
    // The unknown and the revoked code below are tried with the same free addresses for the same
    // reason.
    EXPECT_EQ(str(again, "status"), "failed");
    EXPECT_EQ(str(state.registerOperator({"ZZZZZZ", addr(3), addr(4), addr(5), kPubKey}), "status"),
              "failed");
    const QString revoked = state.createInvitation();
    ASSERT_TRUE(state.revokeInvitation(revoked).ok());
    EXPECT_EQ(str(state.invitationStatus(revoked), "message"), "Invitation code has been revoked");
    EXPECT_EQ(str(state.registerOperator({revoked, addr(3), addr(4), addr(5), kPubKey}), "status"),
              "failed");
    // The code is fresh and the other two addresses are free, so the refusal can come only from
    // main being registered already.
    again = state.registerOperator({state.createInvitation(), main, addr(4), addr(5), kPubKey});
    EXPECT_EQ(str(again, "status"), "failed");

    // Has the shape of a real code, six capitals or digits, so it is refused for being unknown and
    // not for its form.
    status = state.invitationStatus("NOPE00");
    EXPECT_EQ(str(status, "status"), "invalid");
    EXPECT_EQ(str(status, "message"), "Invitation code does not exist");
}

TEST_F(DevnetStateTest, RegistrationRejectsMalformedAddressesAndKeys) {
    struct Case {
        const char* what;
        Registration r;
    };
    // One code serves all the rows: a malformed registration must not consume it, and it still has
    // to read as "valid" after the loop.
    const QString code = state.createInvitation();
    // Each row spoils a single field and keeps the others good. The key with prefix 04 still has
    // 66 characters, so its prefix alone is at fault; the short one has 64 characters and a good
    // prefix; the last has the right length but no hex digits after the prefix.
    const Case cases[] = {
        {"segwit v0 auth", {code, kSegwitV0, pegin, pegout, kPubKey}},
        {"empty pegin", {code, main, "", pegout, kPubKey}},
        {"upper-case pegout", {code, main, pegin, pegout.toUpper(), kPubKey}},
        {"uncompressed key prefix", {code, main, pegin, pegout, "04" + QString(64, 'a')}},
        {"short key", {code, main, pegin, pegout, "02" + QString(62, 'a')}},
        {"non-hex key", {code, main, pegin, pegout, "02" + QString(64, 'g')}},
    };
    for (const auto& c : cases) {
        const DevnetResult r = state.registerOperator(c.r);
        EXPECT_EQ(r.errorCode, kInvalidParams) << c.what;
    }
    // Nothing was used up by the refusals.
    EXPECT_EQ(str(state.invitationStatus(code), "status"), "valid");
}

TEST_F(DevnetStateTest, StakeNeedsFundsOnTheMainAddress) {
    registerOperator();
    EXPECT_EQ(state.stake(main, pegin, pegout).errorCode, kRefused);
    // One unit short of the stake, the closest amount that must still be refused.
    ASSERT_TRUE(state.fund(main, kCoin - 1).ok());
    EXPECT_EQ(state.stake(main, pegin, pegout).errorCode, kRefused);
    // A refused stake leaves no record behind, not even a failed one.
    EXPECT_EQ(state.stakeRecords(main), QJsonArray());

    // Brings main to 99999999 + 5 = 100000004, so the stake of 100000000 leaves the 4 checked
    // below.
    ASSERT_TRUE(state.fund(main, 5).ok());
    // The pair must match the registered roles and not just the registered set; funds suffice by
    // now, so the order is what is refused.
    EXPECT_EQ(state.stake(main, pegout, pegin).errorCode, kRefused); // swapped addresses
    const DevnetResult r = state.stake(main, pegin, pegout);
    ASSERT_TRUE(r.ok()) << r.errorMessage.toStdString();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(str(r, "txid")).hasMatch());
    EXPECT_EQ(state.balance(main), 4); // the stake is locked away from the main address
    EXPECT_EQ(state.explorerAddress(main).value("balance").toString(), "4");

    // Funds a full second stake, so that the next refusal cannot be put down to a lack of money.
    ASSERT_TRUE(state.fund(main, kCoin).ok());
    EXPECT_EQ(state.stake(main, pegin, pegout).errorCode, kRefused);    // one stake at a time
    EXPECT_EQ(state.stake(addr(5), pegin, pegout).errorCode, kRefused); // not registered
}

TEST_F(DevnetStateTest, AStakeCanBeConfirmedAtOnce) {
    registerOperator();
    ASSERT_TRUE(state.fund(main, kCoin).ok());
    // Has to be set before stake(): the new stake is then CommitteeSigned without any advance().
    state.setStakesConfirmAtOnce(true);
    ASSERT_TRUE(state.stake(main, pegin, pegout).ok());
    const QJsonArray records = state.stakeRecords(main);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].toObject().value("stake_status").toString(), "CommitteeSigned");
    EXPECT_TRUE(state.unstake(main).ok()) << "signed: it may be unstaked at once";
}

TEST_F(DevnetStateTest, StakeAndUnstakeWalkOneStepPerAdvance) {
    registerOperator();
    ASSERT_TRUE(state.fund(main, kCoin).ok());
    const QString txid = str(state.stake(main, pegin, pegout), "txid");

    // unstake() is refused while the stake is at StakeSubmitted; it is accepted once the committee
    // has signed.
    EXPECT_EQ(state.unstake(main).errorCode, kRefused); // not yet CommitteeSigned

    struct Step {
        const char* status;
        qint64 mainBalance;
        const char* operatorStatus;
    };
    // Expected state after each advance(). The operator stays "Paused" because staking does not
    // activate it; that takes setActive().
    const Step walk[] = {
        {"StakeConfirmed", 0, "Paused"},
        {"CommitteeSigned", 0, "Paused"},
        {"CommitteeSigned", 0, "Paused"}, // stays until unstaked
    };
    // Read before the first advance(), to see the record as stake() itself left it.
    const QJsonArray before = state.stakeRecords(main);
    ASSERT_EQ(before.size(), 1);
    EXPECT_EQ(before[0].toObject().value("stake_status").toString(), "StakeSubmitted");
    EXPECT_EQ(before[0].toObject().value("stake_tx_id").toString(), txid);
    EXPECT_EQ(before[0].toObject().value("amount").toInteger(), kCoin);
    EXPECT_EQ(before[0].toObject().value("operator_addr").toString(), main);
    for (const auto& step : walk) {
        state.advance();
        EXPECT_EQ(state.stakeRecords(main)[0].toObject().value("stake_status").toString(),
                  step.status);
        EXPECT_EQ(state.balance(main), step.mainBalance);
        EXPECT_EQ(str(state.operatorInfo(main), "status"), step.operatorStatus);
    }

    ASSERT_TRUE(state.unstake(main).ok());
    // unstake() sets PeginToBeFinished by itself, and four advances then lead to Unstaked. The
    // fifth row checks that the end state holds and that the deposit is not paid back a second
    // time.
    const Step unwalk[] = {
        {"PegoutToBeFinished", 0, "Quit"},
        {"UnstakeToBeSubmitted", 0, "Quit"},
        {"UnstakeSubmitted", 0, "Quit"},
        {"Unstaked", kCoin, "Quit"}, // the deposit comes back only at the end
        {"Unstaked", kCoin, "Quit"},
    };
    EXPECT_EQ(state.stakeRecords(main)[0].toObject().value("stake_status").toString(),
              "PeginToBeFinished");
    for (const auto& step : unwalk) {
        state.advance();
        EXPECT_EQ(state.stakeRecords(main)[0].toObject().value("stake_status").toString(),
                  step.status);
        EXPECT_EQ(state.balance(main), step.mainBalance);
        EXPECT_EQ(str(state.operatorInfo(main), "status"), step.operatorStatus);
    }

    // The operator may stake again afterwards.
    EXPECT_TRUE(state.stake(main, pegin, pegout).ok());
    // A new stake lifts the "Quit" status, but the operator comes back paused and not active.
    EXPECT_EQ(str(state.operatorInfo(main), "status"), "Paused");
}

TEST_F(DevnetStateTest, FailedUnstakeIsResubmitted) {
    registerOperator();
    stakeToCommitteeSigned();
    ASSERT_TRUE(state.unstake(main).ok());
    // A failure can be injected at UnstakeSubmitted; right after unstake() the stake stands at
    // PeginToBeFinished, so this is refused.
    EXPECT_EQ(state.failUnstake(main).errorCode, kRefused);
    // Three advances: PegoutToBeFinished, UnstakeToBeSubmitted, UnstakeSubmitted.
    for (int i = 0; i < 3; ++i)
        state.advance();
    ASSERT_TRUE(state.failUnstake(main).ok());
    EXPECT_EQ(state.stakeStatus(main), StakeStatus::UnstakeSubmittedFailed);
    state.advance();
    EXPECT_EQ(state.stakeStatus(main), StakeStatus::UnstakeSubmitted);
    state.advance();
    EXPECT_EQ(state.stakeStatus(main), StakeStatus::Unstaked);
    // The detour through the failed state costs one more advance() but returns the deposit exactly
    // once.
    EXPECT_EQ(state.balance(main), kCoin);
}

TEST_F(DevnetStateTest, AmountRangeIsValidatedAgainstTheBridgeLimits) {
    registerOperator();
    const QJsonObject fresh = state.operatorInfo(main).value.toObject();
    EXPECT_EQ(fresh.value("minSupportAmount").toInteger(), 100000);
    EXPECT_EQ(fresh.value("maxSupportAmount").toInteger(), 100000000);

    struct Case {
        qint64 min, max;
        int error;
    };
    // Both limits are inclusive and a range of one value is allowed. 99999 and 100000001 lie one
    // unit outside on either side, and 5000000..200000 is refused for its order although both ends
    // are within the limits.
    const Case cases[] = {
        {200000, 5000000, 0},
        {100000, 100000000, 0},
        {300000, 300000, 0},
        {5000000, 200000, kInvalidParams},
        {99999, 200000, kInvalidParams},
        {200000, 100000001, kInvalidParams},
        {-1, 200000, kInvalidParams},
    };
    for (const auto& c : cases) {
        const DevnetResult r = state.setAmountRange(main, c.min, c.max);
        EXPECT_EQ(r.errorCode, c.error) << c.min << ".." << c.max;
        if (r.ok()) {
            const QJsonObject info = state.operatorInfo(main).value.toObject();
            EXPECT_EQ(info.value("minSupportAmount").toInteger(), c.min);
            EXPECT_EQ(info.value("maxSupportAmount").toInteger(), c.max);
        }
    }
    // The range itself is fine, so the unregistered address is what gets kRefused here and not
    // kInvalidParams.
    EXPECT_EQ(state.setAmountRange(addr(5), 200000, 300000).errorCode, kRefused);

    // Tighter bridge limits bound later ranges.
    ASSERT_TRUE(state.setLimits({500000, 1000000, 100000, 100000000}).ok());
    // Its upper end fits, but 200000 is now below the new minimum of 500000.
    EXPECT_EQ(state.setAmountRange(main, 200000, 900000).errorCode, kInvalidParams);
    // The first minimum, 2, is above its maximum, 1. The limits set before must stay in force, as
    // the next check shows.
    EXPECT_EQ(state.setLimits({2, 1, 1, 2}).errorCode, kInvalidParams);
    EXPECT_EQ(state.bridgeLimits().value("min_pegin_amount").toInteger(), 500000);
}

TEST_F(DevnetStateTest, TasksGoOnlyToActiveCommitteeSignedOperators) {
    registerOperator();
    ASSERT_TRUE(state.setAmountRange(main, 200000, 400000).ok());
    ASSERT_TRUE(state.fund(main, kCoin).ok());
    ASSERT_TRUE(state.stake(main, pegin, pegout).ok());
    // An operator may be set active before its stake is signed; tasks are held back until both
    // conditions are met.
    ASSERT_TRUE(state.setActive(main, true).ok());
    state.advance(); // StakeConfirmed: no tasks yet
    EXPECT_TRUE(tasks().isEmpty());
    state.advance(); // CommitteeSigned and active: tasks arrive
    EXPECT_EQ(tasks().size(), 1);
    EXPECT_EQ(str(state.operatorInfo(main), "status"), "Active");

    ASSERT_TRUE(state.setActive(main, false).ok());
    state.advance();
    EXPECT_EQ(tasks().size(), 1); // paused: no new ones, the open one stays
    ASSERT_TRUE(state.setActive(main, true).ok());
    // Far more advances than it takes to reach the cap, to show that open tasks stop piling up at
    // kMaxPendingTasks.
    for (int i = 0; i < 30; ++i)
        state.advance();
    const QJsonArray open = tasks();
    EXPECT_EQ(open.size(), DevnetState::kMaxPendingTasks);
    EXPECT_EQ(tasks(3).size(), 3);
    for (const auto& t : open) {
        const QJsonObject task = t.toObject();
        EXPECT_GE(task.value("amount").toInteger(), 200000);
        EXPECT_LE(task.value("amount").toInteger(), 400000);
        EXPECT_EQ(task.value("kind").toString(), "pegin"); // nothing on the pegout address yet
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$")
                        .match(task.value("tx_hash").toString())
                        .hasMatch());
        EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")
                        .match(task.value("created_at").toString())
                        .hasMatch());
    }
    // A count of 0 is an error and not an empty list, and so is one past the maximum.
    EXPECT_EQ(state.fetchTasks(main, 0).errorCode, kInvalidParams);
    EXPECT_EQ(state.fetchTasks(main, DevnetState::kMaxFetch + 1).errorCode, kInvalidParams);

    // A second operator, registered and active but never staked, gets nothing.
    registerOperator(3);
    // Activation is accepted without a stake, so the empty list below comes from the missing stake
    // and not from a paused operator.
    ASSERT_TRUE(state.setActive(addr(3), true).ok());
    state.advance();
    EXPECT_TRUE(state.fetchTasks(addr(3), 10).value.toArray().isEmpty());
}

TEST_F(DevnetStateTest, CompletingTasksPaysFeesAndKeepsThePegoutLedgerSane) {
    registerOperator();
    ASSERT_TRUE(state.setAmountRange(main, 5000000, 5000000).ok());
    stakeToCommitteeSigned();
    ASSERT_TRUE(state.setActive(main, true).ok());

    // Every peg-in adds to the pegout address, every peg-out takes from it; never below zero.
    qint64 fees = 0;
    // The test's own account of the pegout address, kept beside the state's and compared after
    // each completed task.
    qint64 ledger = 0;
    int pegouts = 0;
    for (int round = 0; round < 40; ++round) {
        state.advance();
        // tasks() returns a separate array, so completing tasks inside the loop does not disturb
        // the iteration. All open tasks are finished in each round, leaving none over for the
        // next.
        for (const auto& t : tasks()) {
            const QJsonObject task = t.toObject();
            const DevnetResult done = state.completeTask(main, task.value("task_id").toString());
            ASSERT_TRUE(done.ok()) << done.errorMessage.toStdString();
            const qint64 amount = task.value("amount").toInteger();
            EXPECT_EQ(done.value.toObject().value("amount").toInteger(), amount);
            // With the range pinned to 5000000, a thousandth is 5000 for every task in this loop.
            EXPECT_EQ(done.value.toObject().value("fee").toInteger(), 5000); // 0.1 %
            fees += 5000;
            if (task.value("kind").toString() == "pegout") {
                ledger -= amount;
                ++pegouts;
            } else {
                ledger += amount;
            }
            EXPECT_GE(ledger, 0);
            EXPECT_EQ(state.balance(pegout), ledger);
        }
    }
    // Without this the loop could pass on peg-ins alone, and the ledger would never have been
    // drawn down.
    EXPECT_GT(pegouts, 0);
    // The stake took all of main's funds, so what it holds now is fees and nothing else.
    EXPECT_EQ(state.balance(main), fees);

    // Small amounts still earn the minimum fee.
    ASSERT_TRUE(state.setAmountRange(main, 100000, 100000).ok());
    state.advance();
    // The rounds above left no task open, so the first one has the new amount. A thousandth of
    // 100000 would be 100; the minimum of 1000 is paid instead.
    const QString id = tasks()[0].toObject().value("task_id").toString();
    EXPECT_EQ(state.completeTask(main, id).value.toObject().value("fee").toInteger(), 1000);
    // Asked again, as a daemon stopped before its own record asks: what was paid, paid once.
    const qint64 held = state.balance(main);
    const qint64 pegoutHeld = state.balance(pegout);
    const DevnetResult again = state.completeTask(main, id);
    ASSERT_TRUE(again.ok()) << again.errorMessage.toStdString();
    EXPECT_EQ(again.value.toObject().value("fee").toInteger(), 1000);
    EXPECT_TRUE(again.value.toObject().value("repeated").toBool());
    EXPECT_EQ(state.balance(main), held);
    EXPECT_EQ(state.balance(pegout), pegoutHeld);
    // An id that was never handed out is refused, unlike a finished one, which is answered again
    // with its old fee.
    EXPECT_EQ(state.completeTask(main, "task-999999").errorCode, kRefused);
}

TEST_F(DevnetStateTest, AnotherOperatorCannotCompleteMyTask) {
    registerOperator();
    registerOperator(3);
    stakeToCommitteeSigned();
    ASSERT_TRUE(state.setActive(main, true).ok());
    state.advance();
    const QString id = tasks()[0].toObject().value("task_id").toString();
    // Tried while the task is still open; the refusal must not spoil it for its owner, who
    // completes it next.
    EXPECT_EQ(state.completeTask(addr(3), id).errorCode, kRefused);
    EXPECT_TRUE(state.completeTask(main, id).ok());
    EXPECT_EQ(state.completeTask(addr(3), id).errorCode, kRefused); // nor learn what it paid
}

TEST_F(DevnetStateTest, EveryBalanceIsTheSumOfItsMovementsEachMadeOnce) {
    registerOperator();
    ASSERT_TRUE(state.setAmountRange(main, 100000, 2000000).ok());
    stakeToCommitteeSigned();
    // A second funding of the same address: the two entries share kind and address, so their refs
    // have to differ for the uniqueness check below to hold.
    ASSERT_TRUE(state.fund(main, kCoin).ok());
    ASSERT_TRUE(state.setActive(main, true).ok());
    for (int round = 0; round < 10; ++round) {
        state.advance();
        for (const auto& t : tasks()) {
            const QString id = t.toObject().value("task_id").toString();
            ASSERT_TRUE(state.completeTask(main, id).ok());
            ASSERT_TRUE(state.completeTask(main, id).ok()); // a repeat moves nothing
        }
    }
    // All tasks were completed in the loop, and four advances now return the deposit, which adds
    // the "unstake" movement.
    ASSERT_TRUE(state.unstake(main).ok());
    for (int i = 0; i < 4; ++i)
        state.advance();
    ASSERT_EQ(state.stakeStatus(main), StakeStatus::Unstaked);
    ASSERT_TRUE(state.withdraw(main, {main, pegin, pegout}, addr(6)).ok());

    const QJsonObject json = state.toJson();
    QHash<QString, qint64> sums;
    QSet<QString> movements;
    QStringList kinds;
    for (const auto& v : json.value("ledger").toArray()) {
        const QJsonObject entry = v.toObject();
        sums[entry.value("address").toString()] += entry.value("delta").toInteger();
        // Kind, reference and address together identify a movement. If a repeated completion were
        // booked again, the same id would turn up twice.
        const QString id = entry.value("kind").toString() + ' ' + entry.value("ref").toString() +
                           ' ' + entry.value("address").toString();
        EXPECT_FALSE(movements.contains(id)) << id.toStdString();
        movements.insert(id);
        if (!kinds.contains(entry.value("kind").toString()))
            kinds << entry.value("kind").toString();
    }
    const QJsonObject balances = json.value("balances").toObject();
    // Rebuilds each stored balance from the ledger; an address that has a balance but no entries
    // would sum to 0 and fail unless its balance is 0 too.
    for (auto it = balances.begin(); it != balances.end(); ++it)
        EXPECT_EQ(sums.value(it.key()), it.value().toInteger()) << it.key().toStdString();
    // Sorted so that the order of events does not matter. The list must hold exactly the seven
    // kinds, which also proves that the run above included peg-outs.
    kinds.sort();
    EXPECT_EQ(kinds,
              QStringList({"fee", "fund", "pegin", "pegout", "stake", "unstake", "withdraw"}));
    EXPECT_EQ(state.balance(main) + state.balance(pegin) + state.balance(pegout), 0);
}

TEST_F(DevnetStateTest, WithdrawIsRefusedDuringAStakeAndAllowedAfter) {
    registerOperator();
    const QString receiver = addr(6);
    const QStringList all = {main, pegin, pegout};
    EXPECT_EQ(state.withdraw(main, all, receiver).errorCode, kRefused); // nothing to withdraw

    // The stake takes one of the three coins, so main keeps two while unstaking; the refusals in
    // the loop are therefore not for want of funds.
    ASSERT_TRUE(state.fund(main, 3 * kCoin).ok());
    ASSERT_TRUE(state.fund(pegout, 7000).ok());
    ASSERT_TRUE(state.stake(main, pegin, pegout).ok());
    for (int i = 0; i < 2; ++i)
        state.advance();
    ASSERT_TRUE(state.unstake(main).ok());
    // Covers PegoutToBeFinished, UnstakeToBeSubmitted and UnstakeSubmitted. The advance() after
    // the loop reaches Unstaked, where withdrawing is allowed.
    for (int i = 0; i < 3; ++i) {
        state.advance();
        EXPECT_EQ(state.withdraw(main, all, receiver).errorCode, kRefused);
    }
    state.advance();
    ASSERT_EQ(state.stakeStatus(main), StakeStatus::Unstaked);

    // One source address that is not the operator's own makes the whole request invalid; nothing
    // is taken from main either, as the full amount below shows.
    EXPECT_EQ(state.withdraw(main, {main, addr(5)}, receiver).errorCode, kInvalidParams);
    EXPECT_EQ(state.withdraw(main, all, "tb1qnotanaddress").errorCode, kInvalidParams);
    EXPECT_EQ(state.withdraw(main, {}, receiver).errorCode, kInvalidParams);

    // The receiver may be any valid signet address, not just a taproot one as registration
    // demands.
    const DevnetResult r = state.withdraw(main, all, QString::fromLatin1(kSegwitV0));
    ASSERT_TRUE(r.ok()) << r.errorMessage.toStdString();
    // Two coins left over, one returned from the stake and 7000 from the pegout address: 300007000
    // in total.
    EXPECT_EQ(r.value.toObject().value("amount").toInteger(), 3 * kCoin + 7000);
    EXPECT_EQ(str(r, "txid").size(), 64);
    EXPECT_EQ(state.balance(main), 0);
    EXPECT_EQ(state.balance(pegout), 0);
    EXPECT_EQ(state.balance(QString::fromLatin1(kSegwitV0)), 3 * kCoin + 7000);
    EXPECT_EQ(state.transaction(str(r, "txid")).value("kind").toString(), "withdraw");
}

TEST_F(DevnetStateTest, SlashingTakesTheDepositAndStopsTasks) {
    registerOperator();
    stakeToCommitteeSigned();
    ASSERT_TRUE(state.setActive(main, true).ok());
    state.advance();
    ASSERT_FALSE(tasks().isEmpty());

    ASSERT_TRUE(state.slash(main).ok());
    EXPECT_EQ(str(state.operatorInfo(main), "status"), "Slashed");
    // The record is kept with its amount set to 0, so there is nothing for a later unstake to
    // return.
    EXPECT_EQ(state.stakeRecords(main)[0].toObject().value("amount").toInteger(), 0);
    // Open tasks go at once on slashing, whereas pausing leaves them in place.
    EXPECT_TRUE(tasks().isEmpty());
    state.advance();
    EXPECT_TRUE(tasks().isEmpty());

    // Quitting still works, but nothing comes back, and no new stake is taken.
    ASSERT_TRUE(state.unstake(main).ok());
    for (int i = 0; i < 4; ++i)
        state.advance();
    EXPECT_EQ(state.stakeStatus(main), StakeStatus::Unstaked);
    EXPECT_EQ(state.balance(main), 0);
    // Gives main enough for a stake, so the refusal that follows is due to the slashing.
    ASSERT_TRUE(state.fund(main, kCoin).ok());
    EXPECT_EQ(state.stake(main, pegin, pegout).errorCode, kRefused);
    // "Slashed" outlasts the unstake, where an ordinary operator would show "Quit".
    EXPECT_EQ(str(state.operatorInfo(main), "status"), "Slashed");
    EXPECT_EQ(state.slash(addr(5)).errorCode, kRefused);
}

TEST_F(DevnetStateTest, FundingValidatesAddressAndAmount) {
    struct Case {
        QString address;
        qint64 amount;
        int error;
    };
    // The rows run in order on one state and add up. By the time kMaxSupply is tried, 1 + 5 + 2 =
    // 8 units exist, so adding it would exceed the supply. No operator is registered, since
    // funding does not need one.
    const Case cases[] = {
        {main, 1, 0},
        {QString::fromLatin1(kSegwitV0), 5, 0},
        {main.toUpper(), 2, 0}, // the same address in upper case
        {main, 0, kInvalidParams},
        {main, -5, kInvalidParams},
        {main, DevnetState::kMaxSupply, kInvalidParams}, // would pass the supply
        {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4", 1, kInvalidParams},
        {"", 1, kInvalidParams},
    };
    for (const auto& c : cases)
        EXPECT_EQ(state.fund(c.address, c.amount).errorCode, c.error) << c.address.toStdString();
    // 1 from the first row and 2 from the upper-case one, booked under the same address; the
    // refused rows add neither balance nor transactions.
    EXPECT_EQ(state.balance(main), 3);
    EXPECT_EQ(state.txCount(main), 2);
    const QJsonObject explorer = state.explorerAddress(main);
    EXPECT_EQ(explorer.value("balance").toString(), "3");
    EXPECT_EQ(explorer.value("unconfirmedBalance").toString(), "0");
    EXPECT_EQ(explorer.value("txs").toInt(), 2);
    // The explorer lookup does not validate its argument: unknown text reads as an address holding
    // nothing.
    EXPECT_EQ(state.explorerAddress("anything at all").value("balance").toString(), "0");
}

TEST_F(DevnetStateTest, StateSurvivesASaveAndLoad) {
    registerOperator();
    stakeToCommitteeSigned();
    ASSERT_TRUE(state.setActive(main, true).ok());
    state.advance();
    state.advance();
    const QString paid = tasks()[0].toObject().value("task_id").toString();
    ASSERT_TRUE(state.completeTask(main, paid).ok());
    // Left unused, so that the comparison of unused invitations below is not between two empty
    // lists.
    state.createInvitation();

    DevnetState copy;
    QString error;
    ASSERT_TRUE(copy.loadJson(state.toJson(), &error)) << error.toStdString();
    // Comparing the full JSON covers all saved state at once; the checks after it make sure the
    // loaded copy also behaves like the original.
    EXPECT_EQ(copy.toJson(), state.toJson());
    EXPECT_EQ(copy.stakeStatus(main), StakeStatus::CommitteeSigned);
    EXPECT_EQ(copy.unusedInvitations(), state.unusedInvitations());
    // What was paid is remembered across a restart: a repeat still pays nothing.
    const qint64 held = copy.balance(main);
    EXPECT_TRUE(copy.completeTask(main, paid).value.toObject().value("repeated").toBool());
    EXPECT_EQ(copy.balance(main), held);

    QJsonObject broken = state.toJson();
    // Qt's JSON objects and arrays are values, so a change to a nested copy does not reach its
    // parent. The altered stake is therefore put back level by level, into the operator, the array
    // and the document.
    QJsonArray operators = broken.value("operators").toArray();
    QJsonObject op = operators[0].toObject();
    QJsonObject stake = op.value("stake").toObject();
    // One unknown status word in an otherwise good document must be enough to refuse all of it.
    stake.insert("stake_status", "Sideways");
    op.insert("stake", stake);
    operators[0] = op;
    broken.insert("operators", operators);
    DevnetState untouched;
    const QJsonObject before = untouched.toJson();
    EXPECT_FALSE(untouched.loadJson(broken, &error));
    EXPECT_FALSE(error.isEmpty());
    // A failed load must not leave a half-read state; the object is the same as before the
    // attempt.
    EXPECT_EQ(untouched.toJson(), before);
    EXPECT_FALSE(untouched.loadJson(QJsonObject{{"step", "x"}}, &error));
}

} // namespace

// One operator's whole life through the real window, from an empty home: sign in with an
// invitation, create and back up the wallet, register, fund, stake, set the range, run, pause,
// drain, see the earnings, start again, quit, unstake, withdraw, log out, and come back twice.
// Every step leaves a screenshot (build/screenshots/lifecycle_NN_<step>.png); at the end every
// log line, stream and file the run produced is searched for its secrets.
#include "acceptance_fixture.h"
#include "await_task.h"
#include "leak_scan.h"
#include "log_capture.h"
#include "recorders.h"
#include "stored_session.h"
#include "stream_capture.h"

#include "common/common_info_helper.h"
#include "common/enums.h"
#include "common/navigator.h"
#include "crypto/wif.h"
#include "main/my_app.h"
#include "network/apis/operator_api_service.h"
#include "ui/screens/alert/quit/show_quit_processing_widget.h"
#include "ui/screens/alert/run/show_done_alert.h"
#include "ui/screens/alert/run/show_resume_alert.h"
#include "ui/screens/alert/run/show_set_range_alert.h"
#include "ui/screens/alert/stake/show_stake_alert.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>

#include <iostream>

using namespace integration;

namespace {

// A signet address outside the operator's three (the BIP-173 example).
const QString receiver = QStringLiteral("tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx");

class Lifecycle : public AcceptanceFixture {
protected:
    void SetUp() override {
        // Every category's lines, debug included: a secret in any of them is found.
        m_log = std::make_unique<LogCapture>();
        AcceptanceFixture::SetUp();
    }
    void TearDown() override {
        AcceptanceFixture::TearDown();
        m_log.reset();
    }

    std::string seen() const {
        return ("routes: " + app->routes().join(QLatin1String(" > ")) + "\nlast toasts:\n  " +
                app->toasts().mid(std::max<qsizetype>(0, app->toasts().size() - 8)).join("\n  "))
            .toStdString();
    }
    // The screenshot of a step, once a loading overlay that is not the step's subject has gone.
    void step(int number, const char* name, bool whileLoading = false) {
        if (!whileLoading)
            app->waitUntil([&] { return app->toastKind() != QStringLiteral("loading"); }, 5000);
        app->shoot(QStringLiteral("lifecycle_%1_%2")
                       .arg(number, 2, 10, QLatin1Char('0'))
                       .arg(QLatin1String(name)));
    }
    bool waitForRoute(const QString& route, int timeoutMs = 15000) {
        return app->waitUntil([&] { return app->topRoute() == route; }, timeoutMs);
    }
    // Poll periods pass, one advance each, until the condition holds.
    bool periodsUntil(const std::function<bool()>& done, int periods = 20,
                      int periodMs = pollPeriodMs) {
        for (int i = 0; i < periods && !done(); ++i) {
            app->advance(periodMs);
            app->waitUntil(done, 1500);
        }
        return done();
    }
    QJsonObject devnetState() {
        return devnet->rpc(QStringLiteral("admin_state"), QJsonArray()).toObject();
    }
    qint64 balanceOf(const QString& address) {
        return devnetState()
            .value(QStringLiteral("balances"))
            .toObject()
            .value(address)
            .toInteger();
    }
    // The balance card's text for what the operator's three addresses hold at the devnet.
    QString heldText() {
        const CommonInfoHelper& session = CommonInfoHelper::instance();
        const qint64 held = balanceOf(session.mainAddress) + balanceOf(session.depositAddress) +
                            balanceOf(session.withdrawAddress);
        return QStringLiteral("%1 BTC").arg(double(held) / 100000000, 0, 'f', 6);
    }
    // The daemon's own count of completed tasks and its earnings, read from its log.
    int completedTasks() const { return daemonLog().count(QStringLiteral("completed task")); }

    // From the login screen through the code field to the wallet set-up route.
    void enterCode(int number, const char* name) {
        ASSERT_TRUE(app->type(QStringLiteral("codeInput"), invitation)) << seen();
        if (number) step(number, name);
        app->advance(300);
        ASSERT_TRUE(waitForRoute(Routes::initWallet)) << seen();
    }
    void throughSetUpToLogin() {
        ASSERT_TRUE(throughSetUp()) << seen();
        app->advance(2000);
        ASSERT_TRUE(waitForRoute(Routes::login)) << seen();
    }
    void intoHome() {
        ASSERT_TRUE(app->throughOpenHome()) << seen();
        ASSERT_TRUE(waitForRoute(Routes::home, 20000)) << seen();
    }
    // The range dialog with the bridge's widest range, confirmed, and the operator running.
    void confirmRange(int shotNumber, const char* shotName) {
        ASSERT_TRUE(waitForRoute(ShowSetRangeAlert::route)) << seen();
        ASSERT_TRUE(app->type(QStringLiteral("minField"), QStringLiteral("0.001")));
        ASSERT_TRUE(app->type(QStringLiteral("maxField"), QStringLiteral("1")));
        if (shotNumber) step(shotNumber, shotName);
        ASSERT_TRUE(app->tap(QStringLiteral("confirmButton")));
        ASSERT_TRUE(app->waitUntil([] {
            return CommonInfoHelper::instance().runStatus == OPERATOR_RUN_STATUE::OPERATOR_RUN;
        })) << seen();
        EXPECT_EQ(app->routes(), QStringList{Routes::home});
    }

    std::unique_ptr<LogCapture> m_log;
};

TEST_F(Lifecycle, FromAnEmptyHomeToALoggedOutOperatorAndBackTwice) {
    QElapsedTimer clock;
    clock.start();
    // The application's own standard output and error (the plug-in prints there) for the scan.
    StreamCapture streams(root() + QStringLiteral("/application-streams.log"));
    CommonInfoHelper& session = CommonInfoHelper::instance();

    // 1-2: a first start leads through the set-up to the login screen; the invitation code.
    app->start();
    step(1, "start");
    ASSERT_NO_FATAL_FAILURE(throughSetUpToLogin());
    ASSERT_NO_FATAL_FAILURE(enterCode(2, "invitation_code"));

    // 3-5: a new wallet, its phrase copied as the backup, registration, the daemon started.
    ASSERT_TRUE(app->isShown(QStringLiteral("createWalletWidget"))) << seen();
    step(3, "create");
    ASSERT_TRUE(app->tap(QStringLiteral("riskCheckBox")));
    ASSERT_TRUE(app->tap(QStringLiteral("exportKeysButton")));
    ASSERT_TRUE(waitForRoute(QStringLiteral("mnemonicAlert"))) << seen();
    step(4, "back_up");
    ASSERT_TRUE(app->tap(QStringLiteral("mnemonicCopy")));
    const QString phrase = QGuiApplication::clipboard()->text();
    ASSERT_EQ(phrase.split(QLatin1Char(' ')).size(), 12);
    const QStringList wifs{session.mainPrivateKey, session.depositPrivateKey,
                           session.withdrawPrivateKey};
    ASSERT_TRUE(app->waitUntil([&] {
        return app->toastText() == QStringLiteral("Open Operator....");
    })) << seen();
    step(5, "register", true);
    ASSERT_NO_FATAL_FAILURE(intoHome());
    operatorUuid = session.operatorUuid;
    ASSERT_FALSE(operatorUuid.isEmpty());
    mainAddress = session.mainAddress;

    // 6: the first arrival shows the tutorial a second later.
    app->advance(1000);
    ASSERT_TRUE(waitForRoute(QStringLiteral("newHelpAlert"))) << seen();
    step(6, "home_with_tutorial");
    ASSERT_TRUE(app->tap(QStringLiteral("alertClose")));
    ASSERT_EQ(app->routes(), QStringList{Routes::home});

    // 7-10: funds reach the main address and the card shows them at its next period; Start
    // Operator: not staked, so the stake dialog; the processing.
    fundMain(250000000);
    ASSERT_TRUE(periodsUntil(
        [&] {
            const QString card = app->text(QStringLiteral("totalBalance"));
            return card != QStringLiteral("0.000000 BTC") && card == heldText();
        },
        3))
        << app->text(QStringLiteral("totalBalance")).toStdString()
        << " != " << heldText().toStdString();
    step(7, "funded");
    ASSERT_TRUE(app->tap(QStringLiteral("runButton")));
    ASSERT_TRUE(waitForRoute(ShowStakeAlert::stakeRoute)) << seen();
    step(8, "start_operator");
    ASSERT_TRUE(app->tap(QStringLiteral("stakeButton")));
    ASSERT_TRUE(app->waitUntil([&] { return !app->routes().contains(ShowStakeAlert::stakeRoute); }))
        << seen();
    // The processing dialog follows the stake dialog after a moment.
    app->advance(1);
    ASSERT_TRUE(waitForRoute(ShowStakeAlert::processingRoute)) << seen();
    EXPECT_EQ(session.stakeTxId.size(), 64);
    step(9, "stake");
    // The bridge confirms; the dialog's next query, 360 s on, shows it; "Done" goes on to the
    // range.
    advanceBridge(3);
    app->advance(360'000);
    ASSERT_TRUE(app->waitUntil([&] {
        return app->text(QStringLiteral("processingTitle")) == QStringLiteral("Success");
    })) << seen();
    step(10, "stake_processing");
    app->shoot(QStringLiteral("stake_processing_confirmed"));
    ASSERT_TRUE(app->tap(QStringLiteral("doneButton")));

    // 11-12: the range, then the operator running: the bridge's tasks reach the daemon, and
    // the earnings and history views show them.
    ASSERT_NO_FATAL_FAILURE(confirmRange(11, "range"));
    ASSERT_TRUE(app->waitUntil(
        [&] {
            advanceBridge();
            return completedTasks() >= 3;
        },
        60000))
        << daemonLog().right(2000).toStdString();
    app->advance(pollPeriodMs);
    ASSERT_TRUE(app->waitUntil([&] {
        return app->text(QStringLiteral("totalProcessed")).toInt() >= 3;
    })) << app->text(QStringLiteral("totalProcessed")).toStdString();
    // The history lists the deposits in hand when it opens.
    ASSERT_TRUE(app->waitUntil(
        [&] { return daemonLog().count(QStringLiteral("took task")) > completedTasks(); }, 20000));
    step(12, "running");
    ASSERT_TRUE(app->tap(QStringLiteral("historyArrow")));
    EXPECT_TRUE(app->waitUntil([&] {
        auto* list = qobject_cast<QAbstractItemView*>(app->find(QStringLiteral("historyList")));
        return list && list->model()->rowCount() > 0;
    })) << seen();
    step(12, "running_history");
    ASSERT_TRUE(app->tap(QStringLiteral("historyArrow")));

    // 13-15: pause; the resume dialog counts the deposits still in hand until none is left;
    // the completion dialog shows what the daemon says was earned.
    ASSERT_TRUE(app->tap(QStringLiteral("runButton")));
    ASSERT_TRUE(waitForRoute(ShowResumeAlert::route)) << seen();
    EXPECT_EQ(session.runStatus, OPERATOR_RUN_STATUE::OPERATOR_PAUSE);
    step(13, "pause");
    ASSERT_TRUE(periodsUntil([&] { return !app->routes().contains(ShowResumeAlert::route); }, 40))
        << seen();
    step(14, "resume_dialog_drained");
    app->advance(500);
    ASSERT_TRUE(waitForRoute(ShowDoneAlert::route)) << seen();
    ASSERT_TRUE(app->waitUntil([&] { return session.periodEndEarnings > 0; })) << seen();
    const qint64 daemonEarnings = awaitTask(OperatorApiService().getEarnings())
                                      .value(QStringLiteral("total_earnings"))
                                      .toLongLong();
    EXPECT_EQ(session.periodEndEarnings, daemonEarnings);
    const QString earned = app->text(QStringLiteral("earnedAmount"));
    EXPECT_EQ(earned.toDouble(), double(daemonEarnings) / 100000000) << earned.toStdString();
    step(15, "completion");
    ASSERT_TRUE(app->tap(QStringLiteral("doneButton")));

    // 16: Start again: staked and funded, so straight to the range.
    ASSERT_TRUE(app->tap(QStringLiteral("runButton")));
    ASSERT_NO_FATAL_FAILURE(confirmRange(0, nullptr));
    step(16, "start_again");

    // 17-19: quit from the settings panel; the quit progress follows the unstake to its end.
    ASSERT_TRUE(app->tap(QStringLiteral("statusSetting")));
    ASSERT_TRUE(app->waitUntil([&] { return app->isShown(QStringLiteral("settingQuit")); }))
        << seen();
    ASSERT_TRUE(app->tap(QStringLiteral("settingQuit")));
    ASSERT_TRUE(waitForRoute(QStringLiteral("quitAlert"))) << seen();
    step(17, "quit");
    ASSERT_TRUE(app->tap(QStringLiteral("quitConfirm")));
    ASSERT_TRUE(waitForRoute(QStringLiteral("quitProcessingAlert"))) << seen();
    EXPECT_TRUE(
        app->waitUntil([&] { return session.runStatus == OPERATOR_RUN_STATUE::OPERATOR_NON; }));
    advanceBridge(2);
    app->advance(360'000);
    // Deposits and withdrawals finished, the unstake not yet submitted: two steps done.
    ASSERT_TRUE(app->waitUntil([&] {
        auto* progress = dynamic_cast<ShowQuitProcessingWidget*>(
            app->find(QStringLiteral("quitProcessingWidget")));
        return progress && progress->latestStatus() == STAKE_STATUS::UNSTAKE_TO_BE_SUBMITTED;
    })) << seen();
    step(18, "quit_progress");
    // Each step of the bridge shows at the dialog's next query, the last one included.
    ASSERT_TRUE(periodsUntil(
        [&] {
            advanceBridge();
            return app->topRoute() == Routes::home;
        },
        20))
        << seen();
    app->advance(500);
    ASSERT_TRUE(waitForRoute(QStringLiteral("unstakedSuccessAlert"))) << seen();
    step(19, "unstaked");
    ASSERT_TRUE(app->tap(QStringLiteral("unstakedDone")));

    // 20: everything withdrawn to a devnet address; the ledger moved it all.
    ASSERT_TRUE(app->waitUntil([&] { return app->isShown(QStringLiteral("image_reduction")); }))
        << seen();
    // The card shows the returned deposit at its next period: the withdraw below moves it.
    EXPECT_TRUE(
        periodsUntil([&] { return app->text(QStringLiteral("totalBalance")) == heldText(); }, 3))
        << app->text(QStringLiteral("totalBalance")).toStdString();
    ASSERT_TRUE(app->tap(QStringLiteral("image_reduction")));
    ASSERT_TRUE(waitForRoute(QStringLiteral("withdrawAlert"))) << seen();
    const qint64 held = balanceOf(session.mainAddress) + balanceOf(session.depositAddress) +
                        balanceOf(session.withdrawAddress);
    ASSERT_GT(held, 100000000) << "the returned deposit and the earnings";
    ASSERT_TRUE(app->type(QStringLiteral("withdrawAddress"), receiver));
    app->settle(300);
    step(20, "withdraw");
    ASSERT_TRUE(app->tap(QStringLiteral("withdrawConfirm")));
    ASSERT_TRUE(app->waitUntil([&] {
        return !app->routes().contains(QStringLiteral("withdrawAlert"));
    })) << seen();
    EXPECT_EQ(balanceOf(receiver), held);
    EXPECT_EQ(balanceOf(session.mainAddress), 0);
    EXPECT_TRUE(periodsUntil(
        [&] { return app->text(QStringLiteral("totalBalance")) == QStringLiteral("0.000000 BTC"); },
        3))
        << app->text(QStringLiteral("totalBalance")).toStdString();
    app->shoot(QStringLiteral("withdraw_refreshed"));

    // 21: log out, back to the login screen.
    // The settings panel is still open from the quit.
    ASSERT_TRUE(app->isShown(QStringLiteral("settingLogOut"))) << seen();
    ASSERT_TRUE(app->tap(QStringLiteral("settingLogOut")));
    ASSERT_TRUE(waitForRoute(QStringLiteral("logoutAlert"))) << seen();
    ASSERT_TRUE(app->tap(QStringLiteral("logoutConfirm")));
    ASSERT_TRUE(waitForRoute(Routes::login)) << seen();
    EXPECT_TRUE(app->waitUntil([&] { return !portAccepts(operatorPort()); })) << "the daemon ended";
    app->settle(300);
    EXPECT_EQ(app->routes(), QStringList{Routes::login});
    step(21, "log_out");

    // 22-25: a new start; the same code is registered now, so the copied phrase imports.
    app->quit();
    app->start();
    ASSERT_NO_FATAL_FAILURE(throughSetUpToLogin());
    step(22, "restart");
    ASSERT_NO_FATAL_FAILURE(enterCode(0, nullptr));
    ASSERT_TRUE(app->isShown(QStringLiteral("importWalletWidget"))) << seen();
    step(23, "same_code");
    ASSERT_TRUE(app->tap(QStringLiteral("importMnemonicButton")));
    ASSERT_TRUE(waitForRoute(QStringLiteral("importMnemonicAlert"))) << seen();
    // The phrase copied at the creation is still on the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), phrase);
    ASSERT_TRUE(app->paste(QStringLiteral("importGrid")));
    EXPECT_EQ(app->text(QStringLiteral("importCell12")),
              QStringLiteral("12.") + phrase.split(' ').last());
    step(24, "import");
    ASSERT_TRUE(app->tap(QStringLiteral("importConfirm")));
    ASSERT_NO_FATAL_FAILURE(intoHome());
    EXPECT_EQ(session.mainAddress, mainAddress);
    ASSERT_TRUE(app->waitUntil([] { return StoredSession::read().size() == 6; }, 20000))
        << "the import stores the session";
    app->advance(2000);
    EXPECT_EQ(app->routes(), QStringList{Routes::home}) << "no tutorial after an import";
    step(25, "home_again");

    // 26: the stored phrase opens without the login screen.
    app->quit();
    app->start();
    ASSERT_TRUE(throughSetUp()) << seen();
    ASSERT_NO_FATAL_FAILURE(intoHome());
    EXPECT_EQ(session.mnemonic, phrase);
    EXPECT_FALSE(app->visited().contains(Routes::login)) << app->visited().join(',').toStdString();
    app->advance(2000);
    step(26, "restart_into_home");
    app->quit();
    const qint64 walkMs = clock.elapsed();

    // Nothing the run wrote holds a secret: not the log lines, the streams, the devnet's
    // requests, nor any file in the home or settings folder. (The daemon's output is its
    // log file in the home folder; the hand-over's RSA ciphertexts and the Secret Service's
    // own storage are where secrets may be, and neither is here.)
    QList<LeakScan::Secret> secrets{{QStringLiteral("phrase"), phrase.toUtf8()},
                                    {QStringLiteral("bridge token"), bridgeToken.toUtf8()}};
    const char* keyNames[] = {"main", "deposit", "withdraw"};
    for (int i = 0; i < 3; ++i) {
        const QString name = QString::fromLatin1(keyNames[i]);
        secrets.append({name + QStringLiteral(" WIF"), wifs.at(i).toUtf8()});
        const auto decoded = ombrix::crypto::decodeWif(wifs.at(i).toStdString());
        ASSERT_TRUE(decoded);
        const QByteArray raw(reinterpret_cast<const char*>(decoded->privateKey.data()),
                             qsizetype(decoded->privateKey.size()));
        secrets.append({name + QStringLiteral(" key (hex)"), raw.toHex()});
        secrets.append({name + QStringLiteral(" key (HEX)"), raw.toHex().toUpper()});
    }
    LeakScan scan(secrets);
    scan.scanText(QStringLiteral("application log"), m_log->text().toUtf8());
    scan.scanText(QStringLiteral("application output"), streams.finish());
    scan.scanText(QStringLiteral("devnet output"), devnet->output().toUtf8());
    QFile requests(devnetRequestLog());
    ASSERT_TRUE(requests.open(QIODevice::ReadOnly));
    const QByteArray requestBodies = requests.readAll();
    EXPECT_TRUE(requestBodies.contains("bridge_operatorRegister")) << "the request log saw nothing";
    scan.scanText(QStringLiteral("devnet requests"), requestBodies);
    scan.scanFolder(QStringLiteral("home"), home());
    scan.scanFolder(QStringLiteral("settings"), settingsFolder());
    EXPECT_TRUE(m_log->text().contains(QStringLiteral("Data encrypted successfully")))
        << "the log capture saw nothing";
    EXPECT_TRUE(daemonLog().contains(QStringLiteral("completed task")))
        << "the daemon's log is missing";
    EXPECT_EQ(scan.findings(), QStringList());
    std::cout << "lifecycle: " << walkMs << " ms; leak scan: " << scan.places() << " places, "
              << scan.bytes() << " bytes" << std::endl;
}

} // namespace

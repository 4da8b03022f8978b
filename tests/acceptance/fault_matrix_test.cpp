// The faults a user's machine meets, one row each, against real processes and sockets: what
// the user is shown, that the application neither crashes nor hangs, and that what was stored
// is still stored.
#include "acceptance_fixture.h"
#include "await_task.h"
#include "child_app.h"
#include "raw_http_server.h"
#include "stored_session.h"

#include "common/common_info_helper.h"
#include "common/navigator.h"
#include "common/result_map.h"
#include "network/apis/operator_api_service.h"
#include "ui/screens/alert/run/show_set_range_alert.h"
#include "ui/screens/alert/stake/show_stake_alert.h"
#include "ui/screens/root/welcome_screen.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTcpSocket>
#include <QTest>

#include <iostream>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace integration;

namespace {

const QString bridgeTransportToast = QStringLiteral("error:Unknown exception 2. Please try again");
const QString daemonTransportToast = QStringLiteral("error:Unknown exception 1. Please try again");
const QString statusUnavailable = QStringLiteral("error:Error or Current status not available");

QString closedPortUrl(const char* path) {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(freePort()).arg(QLatin1String(path));
}

class FaultMatrix;

struct FaultRow {
    const char* name;
    std::function<void(FaultMatrix&)> run;
};

class FaultMatrix : public AcceptanceFixture, public ::testing::WithParamInterface<FaultRow> {
public:
    void TearDown() override {
        // A home made read-only by a row must be removable again.
        ::chmod(home().toLocal8Bit().constData(), 0700);
        AcceptanceFixture::TearDown();
    }

    std::string seen() const {
        return ("routes visited: " + app->visited().join(QLatin1String(" > ")) + "\ntoasts:\n  " +
                app->toasts().join(QLatin1String("\n  ")))
            .toStdString();
    }

    void expectStoredKept() {
        EXPECT_EQ(StoredSession::read(), stored) << "the stored session changed";
    }

    // The error screen's text, then back to what it covered.
    QString closeErrorScreen() {
        EXPECT_TRUE(app->waitUntil([&] { return app->topRoute() == Routes::errorLogs; }, 20000))
            << seen();
        const QString text = app->text(QStringLiteral("errorText"));
        app->shoot(QStringLiteral("fault_") + QString::fromLatin1(GetParam().name) +
                   QStringLiteral("_error_screen"));
        EXPECT_TRUE(app->tap(QStringLiteral("errorClose")));
        return text;
    }

    // A stored session that OpenHome cannot finish: the daemon's failure, then the retry link.
    void expectOpenHomeFails(const QString& toast) {
        EXPECT_TRUE(waitForToast(toast)) << seen();
        EXPECT_TRUE(app->waitUntil([&] {
            return app->isShown(QStringLiteral("reloadOperatorLink"));
        })) << seen();
        EXPECT_FALSE(app->visited().contains(Routes::home)) << seen();
        expectStoredKept();
    }

    void startFromStoredSession() {
        seedStoredSession();
        app->start();
        ASSERT_TRUE(throughSetUp()) << seen();
        ASSERT_TRUE(app->throughOpenHome()) << seen();
    }

    // The home route on a stored session whose operator is funded and staked at the bridge.
    void startStakedIntoHome() {
        seedStoredSession();
        fundMain(200000000);
        stakeAtBridge();
        startIntoHome();
    }

    // The bridge replaced by a server that answers every request alike (or nothing: refused).
    void bridgeFault(const std::function<void(RawHttpServer&)>& answer, bool transportToast,
                     bool logsOut) {
        seedStoredSession();
        setEnv("OMBRIX_BRIDGE_URL",
               answer ? peer(answer).url().toString() : closedPortUrl("/bridge"));
        if (logsOut) {
            // The dashboard's first bridge query may take it away again before anyone looks.
            app->start();
            ASSERT_TRUE(throughSetUp()) << seen();
            ASSERT_TRUE(app->throughOpenHome()) << seen();
            ASSERT_TRUE(app->waitUntil([&] { return app->visited().contains(Routes::home); }))
                << seen();
        } else {
            startIntoHome();
        }
        if (HasFatalFailure()) return;
        // The home screen's stake query fails with the bridge client's own toast.
        EXPECT_TRUE(app->waitUntil([&] {
            return std::any_of(app->toasts().begin(), app->toasts().end(), [](const QString& t) {
                return t.startsWith("error:") && t != bridgeTransportToast;
            });
        })) << seen();
        app->settle(300);
        EXPECT_EQ(sawToast(bridgeTransportToast), transportToast) << seen();
        if (logsOut) {
            EXPECT_TRUE(app->waitUntil([] { return StoredSession::read().isEmpty(); }))
                << "a 401 logs out";
            EXPECT_TRUE(app->waitUntil([&] { return !portAccepts(operatorPort()); }))
                << "the logout ends the daemon";
            EXPECT_TRUE(app->waitUntil([&] { return app->topRoute() == Routes::login; }))
                << "a 401 leaves the dashboard for the login screen";
            app->settle(500);
            EXPECT_FALSE(sawErrorScreen()) << seen();
            return;
        }
        // Starting the operator needs the stake status, which is not to be had.
        ASSERT_TRUE(app->tap(QStringLiteral("runButton")));
        EXPECT_TRUE(waitForToast(statusUnavailable, 10000)) << seen();
        EXPECT_EQ(app->topRoute(), Routes::home);
        EXPECT_FALSE(sawErrorScreen()) << seen();
        expectStoredKept();
    }

    // The explorer or the price service replaced by a server (or a closed port); the balance
    // card shows what it can know and nothing else breaks.
    void chainDataFault(const char* setting, const std::function<void(RawHttpServer&)>& answer,
                        const QMap<QString, QString>& shown) {
        seedStoredSession();
        fundMain(150000000);
        setEnv(setting, answer ? peer(answer).url(QString()).toString() : closedPortUrl(""));
        startIntoHome();
        if (HasFatalFailure()) return;
        app->advance(pollPeriodMs);
        app->settle(1000);
        for (auto it = shown.cbegin(); it != shown.cend(); ++it)
            EXPECT_EQ(app->text(it.key()), it.value()) << seen();
        EXPECT_EQ(app->topRoute(), Routes::home) << seen();
        EXPECT_FALSE(sawErrorScreen()) << seen();
        expectStoredKept();
    }

    // A server standing in for a peer for the rest of the row, answering every request alike.
    RawHttpServer& peer(const std::function<void(RawHttpServer&)>& answer) {
        m_peer = std::make_unique<RawHttpServer>();
        answer(*m_peer);
        return *m_peer;
    }

    // Every request made of the peer has ended: no connection is left open. The daemon may ask
    // the same peer too, with its own 15 s time-out.
    bool peerConnectionsEnd() {
        return app->waitUntil([&] { return m_peer->findChildren<QTcpSocket*>().isEmpty(); }, 30000);
    }

    // The row's picture, taken by the row itself at the moment that shows its point.
    void shootRow() {
        app->shoot(QStringLiteral("fault_") + QString::fromLatin1(GetParam().name));
        shot = true;
    }
    bool shot = false;

    // The application in a process of its own, brought to a point and killed there by
    // SIGKILL; then a new start in this process, through the set-up.
    void killAndRestart(const std::function<void(ChildApp&)>& toThePoint) {
        {
            ChildApp child;
            ASSERT_TRUE(child.ok({"start"}));
            toThePoint(child);
            if (HasFatalFailure()) {
                std::cerr << child.log().toStdString();
                return;
            }
            child.kill();
        }
        app->start();
        ASSERT_TRUE(throughSetUp()) << seen();
    }

    // OpenHome under way in the child: its run script has brought the daemon up.
    void childIntoHandOver(ChildApp& child) {
        ASSERT_TRUE(child.ok({"waitToast", "loading:Open Operator....", 20000}));
        ASSERT_TRUE(child.ok({"advance", 2000}));
        ASSERT_TRUE(waitUntil([&] { return portAccepts(operatorPort()); }, 20000));
    }

    void childIntoHome(ChildApp& child) {
        ASSERT_TRUE(child.ok({"leaveWelcome"}));
        ASSERT_TRUE(child.ok({"finishSetUp"}));
        ASSERT_TRUE(child.ok({"throughOpenHome"}));
        ASSERT_TRUE(child.ok({"waitRoute", Routes::home, 20000}));
    }

private:
    std::unique_ptr<RawHttpServer> m_peer;
};

// The daemon itself, not the run script that started it; 0 when none runs.
qint64 daemonPid(const QString& home) {
    const QList<qint64> pids = processesMatching({home, daemonFileName()});
    for (qint64 pid : pids)
        if (!commandLine(pid).startsWith(QStringLiteral("/bin/bash"))) return pid;
    return 0;
}

std::vector<FaultRow> rows() {
    return {
        // The bridge: the dashboard's stake query and limits fail; nothing stored is touched
        // but by a 401, which logs out.
        {"bridge_refused", [](FaultMatrix& t) { t.bridgeFault(nullptr, true, false); }},
        {"bridge_never_answers",
         [](FaultMatrix& t) {
             t.bridgeFault([](RawHttpServer& s) { s.stayQuiet(); }, false, false);
         }},
        {"bridge_401",
         [](FaultMatrix& t) {
             t.bridgeFault(
                 [](RawHttpServer& s) {
                     s.respond(401, "Unauthorized", R"({"error":"unauthorized"})");
                 },
                 true, true);
         }},
        {"bridge_204",
         [](FaultMatrix& t) {
             t.bridgeFault([](RawHttpServer& s) { s.respond(204, "No Content"); }, true, false);
         }},
        {"bridge_500_with_reason",
         [](FaultMatrix& t) {
             t.bridgeFault([](RawHttpServer& s) { s.respond(500, "Internal Server Error", "{}"); },
                           true, false);
         }},
        {"bridge_not_json",
         [](FaultMatrix& t) {
             t.bridgeFault(
                 [](RawHttpServer& s) {
                     s.respond(200, "OK", "<html>maintenance</html>", "text/html");
                 },
                 false, false);
         }},
        {"bridge_json_rpc_error",
         [](FaultMatrix& t) {
             t.bridgeFault(
                 [](RawHttpServer& s) {
                     s.respond(
                         200, "OK",
                         R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"bridge is resting"},"id":1})");
                 },
                 false, false);
         }},
        {"bridge_trickles",
         [](FaultMatrix& t) {
             // Data keeps coming, but the whole reply must be in within the deadline.
             t.bridgeFault([](RawHttpServer& s) { s.trickle(200, 1024); }, false, false);
             EXPECT_TRUE(t.sawToast(QStringLiteral("error:Timeout: the reply did not end within")))
                 << t.seen();
             EXPECT_TRUE(t.peerConnectionsEnd());
             // Later, the daemon's own calls to this bridge wait out its 15 s time-out.
             t.shootRow();
         }},
        {"bridge_huge_reply",
         [](FaultMatrix& t) {
             t.bridgeFault([](RawHttpServer& s) { s.stream(200'000'000, false); }, false, false);
             EXPECT_TRUE(t.sawToast(QStringLiteral("error:Reply too large"))) << t.seen();
             EXPECT_TRUE(t.peerConnectionsEnd());
         }},
        {"bridge_redirect_to_other_port",
         [](FaultMatrix& t) {
             // Where the redirect points answers as the bridge would.
             RawHttpServer elsewhere;
             elsewhere.respond(200, "OK", R"({"jsonrpc":"2.0","result":[],"id":1})");
             t.bridgeFault([&](RawHttpServer& s) { s.redirect(elsewhere.url()); }, true, false);
             EXPECT_TRUE(t.sawToast(QStringLiteral("HTTP status 307"))) << t.seen();
             for (const RawHttpServer::Request& request : elsewhere.requests)
                 EXPECT_FALSE(request.header("authorization").contains(t.bridgeToken.toUtf8()));
             EXPECT_TRUE(elsewhere.requests.isEmpty()) << "no redirect is followed";
         }},
        {"peer_text_with_markup",
         [](FaultMatrix& t) {
             const QString message = QStringLiteral(
                 R"(<b>bold</b> <img src="x" width="30000" height="30000"> <a href="https://x">link</a>)");
             const QByteArray reply =
                 QJsonDocument(QJsonObject{
                                   {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                   {QStringLiteral("error"),
                                    QJsonObject{{QStringLiteral("code"), -32000},
                                                {QStringLiteral("message"), message}}},
                                   {QStringLiteral("id"), 1},
                               })
                     .toJson(QJsonDocument::Compact);
             t.seedStoredSession();
             t.setEnv(
                 "OMBRIX_BRIDGE_URL",
                 t.peer([&](RawHttpServer& s) { s.respond(200, "OK", reply); }).url().toString());
             t.startIntoHome();
             if (t.HasFatalFailure()) return;
             ASSERT_TRUE(t.app->waitUntil([&] { return t.app->toastText().contains("<b>"); }))
                 << t.seen();
             // The characters themselves, in a toast of ordinary size.
             auto* text = qobject_cast<QLabel*>(t.app->find(QStringLiteral("toastText")));
             ASSERT_TRUE(text);
             EXPECT_EQ(text->textFormat(), Qt::PlainText);
             EXPECT_TRUE(text->text().contains(message)) << text->text().toStdString();
             EXPECT_LT(t.app->find(QStringLiteral("toastBubble"))->height(), 300);
             t.shootRow();
             t.expectStoredKept();
         }},
        {"bridge_result_of_wrong_type",
         [](FaultMatrix& t) {
             t.bridgeFault(
                 [](RawHttpServer& s) {
                     s.respond(200, "OK", R"({"jsonrpc":"2.0","result":"yes","id":1})");
                 },
                 false, false);
         }},

        // The daemon.
        {"daemon_down_at_start",
         [](FaultMatrix& t) {
             t.setEnv("OMBRIX_OPERATOR_FAULTS", QStringLiteral("start:exit"));
             t.startFromStoredSession();
             EXPECT_TRUE(t.closeErrorScreen().contains(
                 QStringLiteral("the daemon ends before it listens")));
             t.expectOpenHomeFails(daemonTransportToast);
         }},
        {"daemon_down_at_hand_over",
         [](FaultMatrix& t) {
             t.setEnv("OMBRIX_OPERATOR_FAULTS", QStringLiteral("set_encrypted_keys:exit"));
             t.startFromStoredSession();
             EXPECT_TRUE(
                 t.closeErrorScreen().contains(QStringLiteral("the daemon ends at this request")));
             t.expectOpenHomeFails(daemonTransportToast);
         }},
        {"daemon_down_while_running",
         [](FaultMatrix& t) {
             // The daemon ends by itself at the dashboard's first statistics request.
             t.setEnv("OMBRIX_OPERATOR_FAULTS", QStringLiteral("address_utxo_stats:exit"));
             t.seedStoredSession();
             t.startIntoHome();
             EXPECT_TRUE(
                 t.closeErrorScreen().contains(QStringLiteral("the daemon ends at this request")));
             EXPECT_EQ(t.app->topRoute(), Routes::home);
             // The statistics pollers ask again at their next period and say so.
             const qsizetype before = t.app->toasts().count(daemonTransportToast);
             t.app->advance(FaultMatrix::pollPeriodMs);
             EXPECT_TRUE(t.app->waitUntil([&] {
                 return t.app->toasts().count(daemonTransportToast) > before;
             })) << t.seen();
             t.expectStoredKept();
         }},
        {"daemon_killed_while_dashboard_shows",
         [](FaultMatrix& t) {
             t.seedStoredSession();
             t.startIntoHome();
             const qint64 pid = daemonPid(t.home());
             ASSERT_NE(pid, 0);
             killProcess(pid);
             const QString text = t.closeErrorScreen();
             // The run script's output: what the daemon printed before it was killed.
             EXPECT_TRUE(text.contains(QStringLiteral("OPERATOR DAEMON LISTENING")))
                 << text.toStdString();
             EXPECT_EQ(t.app->topRoute(), Routes::home);
             t.expectStoredKept();
         }},
        {"daemon_never_answers",
         [](FaultMatrix& t) {
             t.setEnv("OMBRIX_OPERATOR_FAULTS", QStringLiteral("get_public_key:hang"));
             t.setEnv("OMBRIX_OPERATOR_DEADLINE_MS", QStringLiteral("3000"));
             t.startFromStoredSession();
             // The key request ends at its deadline: the daemon client's failure and the retry
             // link, on the set-up screen, without an error screen.
             t.expectOpenHomeFails(daemonTransportToast);
             EXPECT_EQ(t.app->topRoute(), Routes::initOperator) << t.seen();
             EXPECT_FALSE(t.sawErrorScreen()) << t.seen();
         }},
        {"daemon_frozen",
         [](FaultMatrix& t) {
             t.setEnv("OMBRIX_OPERATOR_DEADLINE_MS", QStringLiteral("3000"));
             t.startStakedIntoHome();
             ASSERT_TRUE(t.app->waitUntil([&] { return t.app->toastKind() == "none"; }))
                 << t.seen();
             const qint64 pid = daemonPid(t.home());
             ASSERT_NE(pid, 0);
             // Stopped: it holds its port and takes connections, but answers nothing.
             ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
             struct Resume {
                 pid_t pid;
                 ~Resume() { ::kill(pid, SIGCONT); }
             } resume{pid_t(pid)};

             // The settings panel still opens.
             ASSERT_TRUE(t.app->tap(QStringLiteral("statusSetting")));
             EXPECT_TRUE(t.app->waitUntil([&] {
                 return t.app->isShown(QStringLiteral("settingQuit"));
             })) << t.seen();
             QWidget* page = t.app->find(QStringLiteral("homeScreen"));
             ASSERT_TRUE(page);
             QTest::mouseClick(page, Qt::LeftButton, {}, {page->width() - 5, page->height() - 5});
             t.app->settle();
             // An action ends by its deadline with the daemon client's toast; the dialog stays
             // open with what was typed, to be tried again.
             ASSERT_TRUE(t.app->tap(QStringLiteral("runButton")));
             ASSERT_TRUE(t.app->waitUntil([&] {
                 return t.app->topRoute() == ShowSetRangeAlert::route;
             })) << t.seen();
             ASSERT_TRUE(t.app->type(QStringLiteral("minField"), QStringLiteral("0.002")));
             ASSERT_TRUE(t.app->type(QStringLiteral("maxField"), QStringLiteral("0.5")));
             const qsizetype failures = t.app->toasts().count(daemonTransportToast);
             ASSERT_TRUE(t.app->tap(QStringLiteral("confirmButton")));
             EXPECT_EQ(t.app->toastText(), QStringLiteral("setting..."));
             EXPECT_TRUE(t.app->waitUntil([&] {
                 return t.app->toasts().count(daemonTransportToast) > failures;
             })) << t.seen();
             EXPECT_NE(t.app->toastKind(), QStringLiteral("loading"));
             EXPECT_EQ(t.app->topRoute(), ShowSetRangeAlert::route);
             t.app->shoot(QStringLiteral("fault_daemon_frozen_action"));

             // Thawed: the next poll and the same action go through.
             ASSERT_EQ(::kill(pid_t(pid), SIGCONT), 0);
             t.app->advance(FaultMatrix::pollPeriodMs);
             t.app->settle(1000);
             const qsizetype before = t.app->toasts().count(daemonTransportToast);
             ASSERT_TRUE(t.app->tap(QStringLiteral("confirmButton")));
             EXPECT_TRUE(t.app->waitUntil([] {
                 return CommonInfoHelper::instance().runStatus == OPERATOR_RUN_STATUE::OPERATOR_RUN;
             })) << t.seen();
             EXPECT_EQ(t.app->toasts().count(daemonTransportToast), before) << t.seen();
             EXPECT_FALSE(t.sawErrorScreen()) << t.seen();
             t.expectStoredKept();
         }},
        {"daemon_garbage",
         [](FaultMatrix& t) {
             t.setEnv("OMBRIX_OPERATOR_FAULTS", QStringLiteral("get_public_key:garbage"));
             t.startFromStoredSession();
             t.expectOpenHomeFails(daemonTransportToast);
             EXPECT_FALSE(t.sawErrorScreen()) << t.seen();
         }},
        {"daemon_status_false_without_message",
         [](FaultMatrix& t) {
             t.setEnv("OMBRIX_OPERATOR_FAULTS", QStringLiteral("set_encrypted_keys:bare"));
             t.startFromStoredSession();
             t.expectOpenHomeFails(QStringLiteral("error:null - code (7)"));
         }},
        {"daemon_status_false_with_message",
         [](FaultMatrix& t) {
             // Staking without the funds: the bridge refuses, the daemon says why.
             t.seedStoredSession();
             t.startIntoHome();
             ASSERT_TRUE(t.app->tap(QStringLiteral("runButton")));
             ASSERT_TRUE(t.app->waitUntil([&] {
                 return t.app->topRoute() == ShowStakeAlert::stakeRoute;
             })) << t.seen();
             ASSERT_TRUE(t.app->tap(QStringLiteral("stakeButton")));
             // In plain words, the bridge's method name left in the daemon's log.
             EXPECT_TRUE(t.waitForToast(QStringLiteral("The bridge refused the stake: ")))
                 << t.seen();
             EXPECT_TRUE(t.waitForToast(QStringLiteral(" - code (4002)"))) << t.seen();
             EXPECT_FALSE(t.sawToast(QStringLiteral("bridge_operator"))) << t.seen();
             EXPECT_EQ(t.app->topRoute(), ShowStakeAlert::stakeRoute)
                 << "the stake dialog stays open";
             t.expectStoredKept();
         }},
        {"daemon_refuses_the_range",
         [](FaultMatrix& t) {
             t.startStakedIntoHome();
             ASSERT_TRUE(t.app->tap(QStringLiteral("runButton")));
             ASSERT_TRUE(t.app->waitUntil([&] {
                 return t.app->topRoute() == ShowSetRangeAlert::route;
             })) << t.seen();
             // The bridge narrows its limits after the dashboard read them.
             t.devnet->rpc(QStringLiteral("admin_setLimits"),
                           QJsonArray{QJsonObject{{QStringLiteral("min_pegin_amount"), 300000}}});
             ASSERT_TRUE(t.app->type(QStringLiteral("minField"), QStringLiteral("0.002")));
             ASSERT_TRUE(t.app->type(QStringLiteral("maxField"), QStringLiteral("0.5")));
             ASSERT_TRUE(t.app->tap(QStringLiteral("confirmButton")));
             EXPECT_TRUE(t.waitForToast(QStringLiteral(" - code (4002)"))) << t.seen();
             EXPECT_EQ(t.app->topRoute(), ShowSetRangeAlert::route)
                 << "the range dialog stays open";
             EXPECT_EQ(t.app->text(QStringLiteral("minField")), QStringLiteral("0.002"));
             EXPECT_EQ(CommonInfoHelper::instance().runStatus, OPERATOR_RUN_STATUE::OPERATOR_NON);
             t.expectStoredKept();
         }},

        {"daemon_refuses_the_withdraw_address",
         [](FaultMatrix& t) {
             // Unstaked at the bridge: the balance card offers the withdrawal.
             t.seedStoredSession();
             t.fundMain(200000000);
             t.stakeAtBridge();
             t.devnet->rpc(
                 QStringLiteral("bridge_operatorUnstake"),
                 QJsonArray{QJsonObject{{QStringLiteral("operator_addr"), t.mainAddress}}});
             t.advanceBridge(5);
             t.startIntoHome();
             ASSERT_TRUE(t.app->waitUntil([&] {
                 return t.app->isShown(QStringLiteral("image_reduction"));
             })) << t.seen();
             ASSERT_TRUE(t.app->tap(QStringLiteral("image_reduction")));
             ASSERT_TRUE(t.app->type(QStringLiteral("withdrawAddress"),
                                     QStringLiteral("tb1-not-an-address")));
             ASSERT_TRUE(t.app->tap(QStringLiteral("withdrawConfirm")));
             EXPECT_TRUE(t.waitForToast(
                 QStringLiteral("This is not a valid signet address. - code (3001)")))
                 << t.seen();
             EXPECT_EQ(t.app->topRoute(), QStringLiteral("withdrawAlert"))
                 << "the withdraw dialog stays open";
             EXPECT_EQ(t.app->text(QStringLiteral("withdrawAddress")),
                       QStringLiteral("tb1-not-an-address"));
             EXPECT_EQ(t.devnet->rpc(QStringLiteral("admin_state"), QJsonArray())
                           .toObject()
                           .value(QStringLiteral("balances"))
                           .toObject()
                           .value(t.mainAddress)
                           .toInteger(),
                       200000000)
                 << "nothing left the main address";
             t.expectStoredKept();
         }},

        // The explorer and the price service: the balance card shows nothing it cannot know.
        {"explorer_down",
         [](FaultMatrix& t) {
             t.chainDataFault("OMBRIX_EXPLORER_API_URL", nullptr,
                              {{"totalBalance", "0.000000 BTC"}});
         }},
        {"explorer_balance_not_a_number",
         [](FaultMatrix& t) {
             t.chainDataFault("OMBRIX_EXPLORER_API_URL",
                              [](RawHttpServer& s) {
                                  s.respond(200, "OK", R"({"address":"x","balance":"lots"})");
                              },
                              {{"totalBalance", "0.000000 BTC"}});
         }},
        {"price_down",
         [](FaultMatrix& t) {
             t.chainDataFault("OMBRIX_PRICE_API_URL", nullptr,
                              {{"totalBalance", "1.500000 BTC"}, {"balanceUsd", "$ 0.00"}});
         }},
        {"price_without_usd",
         [](FaultMatrix& t) {
             t.chainDataFault(
                 "OMBRIX_PRICE_API_URL",
                 [](RawHttpServer& s) { s.respond(200, "OK", R"({"time":1,"EUR":92630.0})"); },
                 {{"totalBalance", "1.500000 BTC"}, {"balanceUsd", "$ 0.00"}});
         }},

        {"explorer_never_answers_under_overlay",
         [](FaultMatrix& t) {
             t.setEnv("OMBRIX_EXPLORER_DEADLINE_MS", QStringLiteral("1500"));
             t.seedStoredSession();
             t.fundMain(200000000);
             t.stakeAtBridge();
             t.setEnv("OMBRIX_EXPLORER_API_URL",
                      t.peer([](RawHttpServer& s) { s.stayQuiet(); }).url(QString()).toString());
             t.startIntoHome();
             if (t.HasFatalFailure()) return;
             // Start Operator: staked, so the balances are read under the loading overlay; the
             // overlay goes at the deadline and nothing moves on. A second try starts at once.
             for (int attempt = 1; attempt <= 2; ++attempt) {
                 SCOPED_TRACE(attempt);
                 const qsizetype loadings = t.app->toasts().count(QStringLiteral("loading:"));
                 ASSERT_TRUE(t.app->tap(QStringLiteral("runButton")));
                 EXPECT_TRUE(t.app->waitUntil([&] {
                     return t.app->toasts().count(QStringLiteral("loading:")) > loadings;
                 })) << t.seen();
                 EXPECT_TRUE(t.app->waitUntil(
                     [&] { return t.app->toastKind() != QStringLiteral("loading"); }, 10000))
                     << t.seen();
                 EXPECT_EQ(t.app->topRoute(), Routes::home) << t.seen();
             }
             EXPECT_TRUE(t.peerConnectionsEnd());
             EXPECT_EQ(CommonInfoHelper::instance().runStatus, OPERATOR_RUN_STATUE::OPERATOR_NON);
         }},
        {"price_never_answers",
         [](FaultMatrix& t) {
             t.setEnv("OMBRIX_PRICE_DEADLINE_MS", QStringLiteral("1000"));
             t.chainDataFault("OMBRIX_PRICE_API_URL", [](RawHttpServer& s) { s.stayQuiet(); },
                              {{"totalBalance", "1.500000 BTC"}, {"balanceUsd", "$ 0.00"}});
             EXPECT_TRUE(t.peerConnectionsEnd());
         }},
        {"explorer_huge_reply",
         [](FaultMatrix& t) {
             t.chainDataFault("OMBRIX_EXPLORER_API_URL",
                              [](RawHttpServer& s) { s.stream(200'000'000, false); },
                              {{"totalBalance", "0.000000 BTC"}});
         }},
        {"explorer_negative_balance",
         [](FaultMatrix& t) {
             t.chainDataFault("OMBRIX_EXPLORER_API_URL",
                              [](RawHttpServer& s) {
                                  s.respond(200, "OK", R"({"address":"x","balance":"-5"})");
                              },
                              {{"totalBalance", "0.000000 BTC"}, {"balanceUsd", "$ 0.00"}});
         }},

        // The keyring.
        {"keyring_locked",
         [](FaultMatrix& t) {
             // A keyring of the child's own: once locked, nothing here can unlock it again.
             QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
             env.remove(QStringLiteral("OMBRIX_SECRET_SERVICE_SESSION"));
             env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
             ChildApp child({}, env, QStringLiteral(OMBRIX_TEST_SECRET_LAUNCHER));
             ASSERT_TRUE(child.ok({"seed", "1", t.invitation}));
             ASSERT_TRUE(child.ok({"lockKeyring"}));
             ASSERT_TRUE(child.ok({"start"}));
             // The unlock prompt cannot show here: the start waits on the welcome screen and
             // says why.
             child.call({"advance", 5000});
             const QJsonObject hint = child.call({"waitShown", "startupProblem", 10000});
             EXPECT_TRUE(hint.value("ok").toBool()) << child.log().toStdString();
             EXPECT_EQ(child.call({"text", "startupProblem"}).value("value").toString(),
                       WelcomeScreen::waitingForKeyring);
             EXPECT_EQ(hint.value("routes").toArray(), QJsonArray{Routes::welcome});
             child.call({"shoot", "fault_keyring_locked"});
         }},
        {"keyring_absent",
         [](FaultMatrix& t) {
             QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
             env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                        QStringLiteral("unix:path=") + t.root() + QStringLiteral("/no-bus"));
             env.remove(QStringLiteral("DISPLAY"));
             ChildApp child({}, env);
             ASSERT_TRUE(child.ok({"start"}));
             EXPECT_TRUE(child.ok({"waitShown", "startupProblem", 20000}))
                 << child.log().toStdString();
             EXPECT_TRUE(child.call({"text", "startupProblem"})
                             .value("value")
                             .toString()
                             .contains(QStringLiteral("could not load its stored session")));
             // The walk stays stopped there.
             child.call({"advance", 10000});
             EXPECT_EQ(child.call({"state"}).value("routes").toArray(),
                       QJsonArray{Routes::welcome});
             child.call({"shoot", "fault_keyring_absent"});
         }},
        {"keyring_phrase_key_deleted",
         [](FaultMatrix& t) {
             t.seedStoredSession();
             StoredSession::deleteKeys(t.operatorUuid);
             t.app->start();
             ASSERT_TRUE(t.throughSetUp()) << t.seen();
             t.app->advance(2000);
             EXPECT_TRUE(t.app->waitUntil([&] { return t.app->topRoute() == Routes::login; }))
                 << t.seen();
             EXPECT_FALSE(t.sawErrorScreen()) << t.seen();
             t.expectStoredKept();
         }},
        // The same in a process of its own: the plug-in's line about the missing key goes to
        // its standard output, which must not be taken for the driver's answer (it shifted
        // every later answer by one, and the crash run lost its way after such a start).
        {"keyring_phrase_key_deleted_in_a_process_of_its_own",
         [](FaultMatrix& t) {
             t.seedStoredSession();
             StoredSession::deleteKeys(t.operatorUuid);
             ChildApp child;
             ASSERT_TRUE(child.ok({"start"}));
             ASSERT_TRUE(child.ok({"leaveWelcome"})) << child.log().toStdString();
             ASSERT_TRUE(child.ok({"finishSetUp"})) << child.log().toStdString();
             ASSERT_TRUE(child.ok({"advance", 2000}));
             EXPECT_TRUE(child.ok({"waitRoute", Routes::login, 10000}));
             EXPECT_TRUE(child.log().contains(QStringLiteral("Error getting private key")))
                 << child.log().toStdString();
         }},

        // The plug-in.
        {"plugin_library_missing",
         [](FaultMatrix& t) {
             t.seedStoredSession();
             ChildApp child({QStringLiteral("--korrin-library"),
                             t.root() + QStringLiteral("/lib/libkorrin.so")});
             ASSERT_TRUE(child.ok({"start"}));
             ASSERT_TRUE(child.ok({"leaveWelcome"})) << child.log().toStdString();
             ASSERT_TRUE(child.ok({"finishSetUp"})) << child.log().toStdString();
             child.call({"advance", 2000});
             const QJsonObject login = child.call({"waitRoute", Routes::login, 20000});
             EXPECT_TRUE(login.value("ok").toBool()) << QJsonDocument(login).toJson().toStdString();
             child.call({"shoot", "fault_plugin_library_missing"});
             t.expectStoredKept();
         }},

        // The disk.
        {"home_not_writable",
         [](FaultMatrix& t) {
             ASSERT_EQ(::chmod(t.home().toLocal8Bit().constData(), 0555), 0);
             // Permissions do not stop root: there, a home on sysfs, where nobody may create.
             if (::access(t.home().toLocal8Bit().constData(), W_OK) == 0)
                 t.setEnv("HOME", QStringLiteral("/sys"));
             t.app->start();
             ASSERT_TRUE(t.throughSetUp()) << t.seen();
             EXPECT_TRUE(t.waitForToast(QStringLiteral("info:shell error:"))) << t.seen();
             EXPECT_FALSE(t.closeErrorScreen().isEmpty());
             EXPECT_TRUE(t.app->isShown(QStringLiteral("reloadLink"))) << t.seen();
         }},
        {"assets_without_the_daemon",
         [](FaultMatrix& t) {
             // The build's assets but for the daemon binary.
             const QString assets = t.root() + QStringLiteral("/assets/");
             const QString staged = QStringLiteral(OMBRIX_TEST_ASSET_DIR "/");
             ASSERT_TRUE(QDir().mkpath(assets + QStringLiteral("operator_for_mac")));
             for (const QString& folder :
                  {QStringLiteral("images"), QStringLiteral("fonts"), QStringLiteral("sh")})
                 ASSERT_TRUE(QFile::link(staged + folder, assets + folder));
             ASSERT_TRUE(QFile::copy(staged + QStringLiteral("operator_for_mac/run.sh"),
                                     assets + QStringLiteral("operator_for_mac/run.sh")));
             t.app.reset();
             t.app = std::make_unique<AppDriver>(AppDriver::Options{{}, assets});
             t.app->start();
             ASSERT_TRUE(t.throughSetUp()) << t.seen();
             const QString output = t.closeErrorScreen();
             EXPECT_FALSE(output.isEmpty());
             EXPECT_TRUE(t.app->isShown(QStringLiteral("reloadLink"))) << t.seen();
         }},

        // kill -9 of the application, then a new start.
        {"killed_during_set_up",
         [](FaultMatrix& t) {
             t.killAndRestart([](ChildApp& child) {
                 ASSERT_TRUE(child.ok({"leaveWelcome"}));
                 ASSERT_TRUE(child.ok({"waitToast", "loading:Loading Docker.... ", 10000}));
             });
             // Nothing was stored: the login screen.
             t.app->advance(2000);
             EXPECT_TRUE(t.app->waitUntil([&] { return t.app->topRoute() == Routes::login; }))
                 << t.seen();
             EXPECT_FALSE(t.sawErrorScreen()) << t.seen();
         }},
        {"killed_during_hand_over_before_a_session_is_stored",
         [](FaultMatrix& t) {
             // A new operator registers; the kill comes while the daemon gets its keys.
             t.killAndRestart([&](ChildApp& child) {
                 ASSERT_TRUE(child.ok({"leaveWelcome"}));
                 ASSERT_TRUE(child.ok({"finishSetUp"}));
                 ASSERT_TRUE(child.ok({"advance", 2000}));
                 ASSERT_TRUE(child.ok({"waitRoute", Routes::login, 10000}));
                 ASSERT_TRUE(child.ok({"type", "codeInput", t.invitation}));
                 ASSERT_TRUE(child.ok({"advance", 300}));
                 ASSERT_TRUE(child.ok({"waitRoute", Routes::initWallet, 10000}));
                 ASSERT_TRUE(child.ok({"tap", "riskCheckBox"}));
                 ASSERT_TRUE(child.ok({"tap", "exportKeysButton"}));
                 ASSERT_TRUE(child.ok({"tap", "mnemonicCopy"}));
                 t.childIntoHandOver(child);
             });
             // The daemon left running ends quietly; nothing was stored, so the login screen,
             // where the code is now a registered one.
             t.app->advance(2000);
             ASSERT_TRUE(t.app->waitUntil([&] { return t.app->topRoute() == Routes::login; }))
                 << t.seen();
             ASSERT_TRUE(t.app->type(QStringLiteral("codeInput"), t.invitation));
             t.app->advance(300);
             EXPECT_TRUE(t.app->waitUntil([&] {
                 return t.app->isShown(QStringLiteral("importWalletWidget"));
             })) << t.seen();
             EXPECT_FALSE(t.sawErrorScreen()) << t.seen();
         }},
        {"killed_during_hand_over_with_a_stored_session",
         [](FaultMatrix& t) {
             t.seedStoredSession();
             t.killAndRestart([&](ChildApp& child) {
                 ASSERT_TRUE(child.ok({"leaveWelcome"}));
                 ASSERT_TRUE(child.ok({"finishSetUp"}));
                 t.childIntoHandOver(child);
             });
             ASSERT_TRUE(t.app->throughOpenHome()) << t.seen();
             EXPECT_TRUE(t.app->waitUntil([&] { return t.app->topRoute() == Routes::home; }))
                 << t.seen();
             t.app->settle(500);
             EXPECT_FALSE(t.sawErrorScreen()) << t.seen();
             t.expectStoredKept();
         }},
        {"killed_during_a_stake",
         [](FaultMatrix& t) {
             t.seedStoredSession();
             t.fundMain(200000000);
             QString stakeTxId;
             t.killAndRestart([&](ChildApp& child) {
                 t.childIntoHome(child);
                 ASSERT_TRUE(child.ok({"tap", "runButton"}));
                 ASSERT_TRUE(child.ok({"waitRoute", ShowStakeAlert::stakeRoute, 10000}));
                 ASSERT_TRUE(child.ok({"tap", "stakeButton"}));
                 ASSERT_TRUE(child.ok({"waitToast", "loading:staking...", 10000}));
                 ASSERT_TRUE(waitUntil(
                     [&] { return t.daemonLog().contains(QStringLiteral("/operator/stake ok")); }));
             });
             // The stake goes on at the bridge; Start Operator follows it.
             ASSERT_TRUE(t.app->throughOpenHome()) << t.seen();
             ASSERT_TRUE(t.app->waitUntil([&] { return t.app->topRoute() == Routes::home; }))
                 << t.seen();
             ASSERT_TRUE(t.app->tap(QStringLiteral("runButton")));
             EXPECT_TRUE(t.app->waitUntil([&] {
                 return t.app->topRoute() == ShowStakeAlert::processingRoute;
             })) << t.seen();
             EXPECT_EQ(CommonInfoHelper::instance().stakeTxId.size(), 64);
             EXPECT_FALSE(t.sawErrorScreen()) << t.seen();
             t.expectStoredKept();
         }},
        // SIGTERM, as at a shutdown, while the operator runs: the application quits and the
        // daemon goes on serving; the next start ends it before its installation.
        {"terminated_while_running",
         [](FaultMatrix& t) {
             t.seedStoredSession();
             t.fundMain(200000000);
             t.stakeAtBridge();
             ChildApp child;
             ASSERT_TRUE(child.ok({"start"}));
             t.childIntoHome(child);
             ASSERT_TRUE(child.ok({"tap", "runButton"}));
             ASSERT_TRUE(child.ok({"waitRoute", ShowSetRangeAlert::route, 10000}));
             ASSERT_TRUE(child.ok({"type", "minField", "0.001"}));
             ASSERT_TRUE(child.ok({"type", "maxField", "1"}));
             ASSERT_TRUE(child.ok({"tap", "confirmButton"}));
             ASSERT_TRUE(child.ok({"waitRoute", Routes::home, 10000}));
             ASSERT_TRUE(waitUntil([&] { return daemonPid(t.home()) != 0; }));
             const qint64 daemon = daemonPid(t.home());
             ASSERT_TRUE(child.signalAndWait(SIGTERM)) << child.log().toStdString();
             EXPECT_TRUE(child.log().contains(QStringLiteral("received: quitting")))
                 << child.log().toStdString();
             // The daemon outlived the application and still answers on its port.
             settle(500);
             EXPECT_EQ(daemonPid(t.home()), daemon);
             EXPECT_TRUE(portAccepts(t.operatorPort())) << "the daemon stopped with the quit";
             const QVariantMap stats = awaitTask(OperatorApiService().getProcessingStats());
             EXPECT_FALSE(isFailure(stats)) << "the daemon no longer answers";
             // Back in this process the next start ends it before it installs.
             t.app->start();
             ASSERT_TRUE(t.throughSetUp()) << t.seen();
             EXPECT_TRUE(waitUntil([&] { return daemonPid(t.home()) != daemon; }, 10000))
                 << "the old daemon still runs after the installation";
         }},
        {"killed_during_a_quit",
         [](FaultMatrix& t) {
             t.seedStoredSession();
             t.fundMain(200000000);
             t.stakeAtBridge();
             const auto stakeQueries = [&] {
                 QFile log(t.devnetRequestLog());
                 return log.open(QIODevice::ReadOnly)
                            ? log.readAll().count("bridge_queryOperatorStakeStatus")
                            : qsizetype(0);
             };
             t.killAndRestart([&](ChildApp& child) {
                 const qsizetype before = stakeQueries();
                 t.childIntoHome(child);
                 // The home screen's stake query on arrival sets the entry's visibility when it
                 // is answered, hiding it for a confirmed stake: the panel opens after that.
                 ASSERT_TRUE(waitUntil([&] { return stakeQueries() > before; }));
                 ASSERT_TRUE(child.ok({"advance", 100}));
                 ASSERT_TRUE(child.ok({"tap", "statusSetting"}));
                 ASSERT_TRUE(child.ok({"waitShown", "settingQuit", 10000}));
                 ASSERT_TRUE(child.ok({"tap", "settingQuit"}));
                 ASSERT_TRUE(child.ok({"tap", "quitConfirm"}));
                 ASSERT_TRUE(child.ok({"waitRoute", "quitProcessingAlert", 10000}));
             });
             // The first stake query finds the quit under way and follows it.
             ASSERT_TRUE(t.app->throughOpenHome()) << t.seen();
             EXPECT_TRUE(t.app->waitUntil([&] {
                 return t.app->topRoute() == QStringLiteral("quitProcessingAlert");
             })) << t.seen();
             EXPECT_FALSE(t.sawErrorScreen()) << t.seen();
             t.expectStoredKept();
         }},
    };
}

TEST_P(FaultMatrix, ShowsTheFailureLosesNothingAndKeepsRunning) {
    GetParam().run(*this);
    if (HasFatalFailure() || !app->isRunning()) return;
    // Neither crashed nor stuck: a whole period more passes and the window still answers.
    app->advance(pollPeriodMs);
    app->settle(300);
    EXPECT_FALSE(app->routes().isEmpty());
    if (!shot) app->shoot(QStringLiteral("fault_") + QString::fromLatin1(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<FaultRow>& row) {
                             return row.param.name;
                         });

} // namespace

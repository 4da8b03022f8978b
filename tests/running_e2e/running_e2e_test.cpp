// A registered operator takes up its work from the dashboard, against the devnet and the
// reference daemon: funded through the devnet's admin, it stakes, waits for the stake, sets
// its range, starts, processes tasks, pauses, drains and sees what it earned. The poll periods
// and fixed delays run on virtual time, one advance each; the peers run in real time.
#include "await_task.h"
#include "integration_harness.h"
#include "scoped_env.h"
#include "ui_fixture.h"

#include "common/common_info_helper.h"
#include "common/navigator.h"
#include "common/number_format.h"
#include "common/result_map.h"
#include "main/my_app.h"
#include "network/apis/operator_api_service.h"
#include "network/http/http_util.h"
#include "ui/screens/alert/run/show_done_alert.h"
#include "ui/screens/alert/run/show_resume_alert.h"
#include "ui/screens/alert/run/show_set_range_alert.h"
#include "ui/screens/alert/stake/show_stake_alert.h"
#include "ui/ui_utils/text_field.h"
#include "ui/widgets/route_stack.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace integration;

namespace {

constexpr int watchdogMs = 240000;
constexpr int pollPeriodMs = 360 * 1000;

class RunningEndToEnd : public UiFixture {
protected:
    static inline const QString bridgeToken = QStringLiteral("running-e2e-bridge-token");

    void SetUp() override {
        UiFixture::SetUp();
        ASSERT_TRUE(m_home.isValid());
        m_env.set("HOME", m_home.path());
        const quint16 operatorPort = freePort();
        ASSERT_NE(operatorPort, 0);
        m_env.set("OMBRIX_OPERATOR_PORT", QString::number(operatorPort));
        m_env.set("OMBRIX_BRIDGE_TOKEN", bridgeToken);
        m_env.set("OMBRIX_HTTP_CONNECT_TIMEOUT_MS", QStringLiteral("3000"));
        m_env.set("OMBRIX_HTTP_RECEIVE_TIMEOUT_MS", QStringLiteral("5000"));

        m_watchdog.setSingleShot(true);
        m_watchdog.callOnTimeout([this] {
            ADD_FAILURE() << "watchdog: the scenario ran longer than " << watchdogMs << " ms";
            if (devnet) killProcess(devnet->pid());
            if (daemon) killProcess(daemon->pid());
        });
        m_watchdog.start(watchdogMs);

        // A step every 200 ms: the stake and the bridge's tasks move on by themselves.
        devnet = std::make_unique<Devnet>(bridgeToken, 0.2);
        ASSERT_TRUE(devnet->started()) << devnet->output().toStdString();
        pointServicesAt(m_env, devnet->baseUrl());
        deriveSessionKeys();
        const QVariantMap registered = registerOperator(devnet->invitation());
        ASSERT_FALSE(CommonInfoHelper::instance().operatorUuid.isEmpty()) << describe(registered);
        // In the installed folder, where the application finds the daemon's cookie.
        daemon = std::make_unique<DirectDaemon>(
            m_home.path() + QStringLiteral("/operator_for_mac"), operatorPort,
            QStringList{QStringLiteral("--pace"), QStringLiteral("0.05"), QStringLiteral("--steps"),
                        QStringLiteral("40"), QStringLiteral("--network-timeout-ms"),
                        QStringLiteral("3000")});
        ASSERT_TRUE(daemon->started()) << daemon->output().toStdString();
        const QVariantMap handedOver = handOverKeys();
        ASSERT_FALSE(isFailure(handedOver)) << describe(handedOver);
        // The window's welcome route loads the session from the store: it finds this one.
        store.holdSessionOf(CommonInfoHelper::instance());
    }

    void TearDown() override {
        m_watchdog.stop();
        app.reset();
        // Whatever ends from here on was ended by the test.
        CommonInfoHelper::instance().isLoggedOut = true;
        daemon.reset();
        devnet.reset();
        m_env.restore();
        HttpUtil::resetForTests();
        UiFixture::TearDown();
    }

    QStringList routeNames() const { return routes()->routeNames(); }
    QString topRoute() const { return routeNames().value(routeNames().size() - 1); }
    template <typename T = QWidget> T* widget(const QString& name) const {
        return app->findChild<T*>(name);
    }
    void tap(const QString& name) {
        QWidget* target = top() ? top()->findChild<QWidget*>(name) : nullptr;
        ASSERT_NE(target, nullptr) << name.toStdString() << " on " << topRoute().toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settle();
    }
    bool waitFor(const std::function<bool()>& done, int timeoutMs = 15000) {
        return integration::waitUntil(done, timeoutMs);
    }
    // Poll periods pass, one advance each, until done holds; the peers get a moment of real
    // time after each.
    bool periodsUntil(const std::function<bool()>& done, int maxPeriods = 40) {
        for (int period = 0; period < maxPeriods && !done(); ++period) {
            scheduler.advance(pollPeriodMs);
            waitFor(done, 1500);
        }
        return done();
    }
    static QVariantMap stats() { return awaitTask(OperatorApiService().getProcessingStats()); }
    static qint64 processed(const QVariantMap& stats) {
        return stats.value(QStringLiteral("total_processed"))
            .toMap()
            .value(QStringLiteral("total_count"))
            .toLongLong();
    }
    QString failureContext() {
        return QStringLiteral("routes %1\ndaemon:\n%2")
            .arg(routeNames().join(QLatin1Char(' ')), daemon->output().right(3000));
    }

    std::unique_ptr<Devnet> devnet;
    std::unique_ptr<DirectDaemon> daemon;

private:
    QTemporaryDir m_home;
    ScopedEnv m_env;
    QTimer m_watchdog;
};

} // namespace

TEST_F(RunningEndToEnd, FundStakeSetTheRangeStartPauseDrainAndSeeTheEarnings) {
    CommonInfoHelper& session = CommonInfoHelper::instance();
    devnet->rpc(QStringLiteral("admin_fund"),
                QJsonArray{QJsonObject{{QStringLiteral("address"), session.mainAddress},
                                       {QStringLiteral("amount"), 200000000}}});
    openApp();
    routes()->replaceAllNamed(Routes::home, false);
    settle();
    ASSERT_NE(widget(QStringLiteral("runButton")), nullptr);

    // Not staked: the stake dialog, then the processing dialog with the daemon's txid.
    tap(QStringLiteral("runButton"));
    ASSERT_TRUE(waitFor([&] { return topRoute() == ShowStakeAlert::stakeRoute; }))
        << failureContext().toStdString();
    tap(QStringLiteral("stakeButton"));
    ASSERT_TRUE(waitFor([&] { return topRoute() != ShowStakeAlert::stakeRoute; }))
        << failureContext().toStdString();
    ASSERT_EQ(session.stakeTxId.size(), 64);
    scheduler.advance(0); // the processing dialog follows the stake dialog at once
    ASSERT_EQ(topRoute(), ShowStakeAlert::processingRoute);
    const auto title = [&] { return widget<QLabel>(QStringLiteral("processingTitle"))->text(); };
    ASSERT_TRUE(periodsUntil([&] { return title() == QStringLiteral("Success"); }))
        << failureContext().toStdString();

    // Staked: "Done" leads to the range; the bridge's own limits are the widest range.
    tap(QStringLiteral("doneButton"));
    ASSERT_EQ(topRoute(), ShowSetRangeAlert::route) << failureContext().toStdString();
    widget<CustomTextField>(QStringLiteral("minField"))
        ->setPlainText(NumberFormat::shortest(double(session.bridgeMinPegin) / 100000000));
    widget<CustomTextField>(QStringLiteral("maxField"))
        ->setPlainText(NumberFormat::shortest(double(session.bridgeMaxPegin) / 100000000));
    tap(QStringLiteral("confirmButton"));
    ASSERT_TRUE(waitFor([&] { return session.runStatus == OPERATOR_RUN_STATUE::OPERATOR_RUN; }))
        << failureContext().toStdString();
    EXPECT_EQ(routeNames(), QStringList{Routes::home});
    EXPECT_EQ(widget(QStringLiteral("runButton"))->property("image").toString(),
              QStringLiteral("resume"));

    // Running: the bridge's tasks reach the daemon and are done.
    ASSERT_TRUE(waitFor([&] { return processed(stats()) > 0; }, 60000))
        << failureContext().toStdString();

    // Paused: the resume dialog counts what is still in hand until nothing is left.
    tap(QStringLiteral("runButton"));
    ASSERT_TRUE(waitFor([&] { return session.runStatus == OPERATOR_RUN_STATUE::OPERATOR_PAUSE; }))
        << failureContext().toStdString();
    EXPECT_EQ(widget(QStringLiteral("runButton"))->property("image").toString(),
              QStringLiteral("start_operator"));
    ASSERT_TRUE(periodsUntil([&] { return !routeNames().contains(ShowResumeAlert::route); }))
        << failureContext().toStdString();
    EXPECT_EQ(routeNames(), QStringList{Routes::home});

    // 500 ms later: the completion dialog with everything earned so far (no resume yet).
    scheduler.advance(500);
    ASSERT_EQ(topRoute(), ShowDoneAlert::route) << failureContext().toStdString();
    const QVariantMap earnings = awaitTask(OperatorApiService().getEarnings());
    const qint64 total = earnings.value(QStringLiteral("total_earnings")).toLongLong();
    EXPECT_GT(total, 0) << describe(earnings);
    const QString expected = NumberFormat::shortest(double(total) / 100000000);
    EXPECT_TRUE(waitFor([&] {
        return widget<QLabel>(QStringLiteral("earnedAmount"))->text() == expected;
    })) << widget<QLabel>(QStringLiteral("earnedAmount"))->text().toStdString()
        << " against " << expected.toStdString();
    EXPECT_EQ(session.periodEndEarnings, total);
    tap(QStringLiteral("doneButton"));
    EXPECT_EQ(routeNames(), QStringList{Routes::home});
}

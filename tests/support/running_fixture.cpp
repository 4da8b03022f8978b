#include "running_fixture.h"

#include "ui/screens/home/subs/operator_status_widget.h"
#include "ui/widgets/route_stack.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>

void RunningFixture::SetUp() {
    DashboardFixture::SetUp();
    UrlOpener::setInstance(&urls);
    daemonBody(QStringLiteral("submit_amount_range"), R"({"status":true})");
    daemonBody(QStringLiteral("resume"), R"({"status":true})");
    daemonData(QStringLiteral("stake"), QStringLiteral(R"({"txid":"%1"})").arg(stakeHash).toUtf8());
}

void RunningFixture::TearDown() {
    DashboardFixture::TearDown();
    UrlOpener::setInstance(nullptr);
}

void RunningFixture::openDashboard() {
    const QString info = QStringLiteral("bridge_queryOperatorInfo");
    const QString limits = QStringLiteral("bridge_queryBridgeOperatorInfo");
    const int stakes = bridgeCalls(stakeMethod), infos = bridgeCalls(info),
              limitCalls = bridgeCalls(limits);
    // A window of an earlier round goes first: closing it detaches the navigator.
    app.reset();
    drain();
    openHome();
    ASSERT_NE(statusCard(), nullptr);
    ASSERT_TRUE(waitUntil([&] {
        return bridgeCalls(stakeMethod) > stakes && bridgeCalls(info) > infos &&
               bridgeCalls(limits) > limitCalls;
    }));
    drain();
    fadeOverlay();
}

void RunningFixture::fadeOverlay() {
    scheduler.advance(200);
    settle();
}

OperatorStatusWidget* RunningFixture::statusCard() const {
    return child<OperatorStatusWidget>(QStringLiteral("operatorStatus"));
}

QWidget* RunningFixture::window() const {
    return app.get();
}

QStringList RunningFixture::routeNames() const {
    return routes()->routeNames();
}

QString RunningFixture::topRoute() const {
    const QStringList names = routeNames();
    return names.isEmpty() ? QString() : names.last();
}

void RunningFixture::tap(const QString& objectName) {
    QWidget* widget = top() ? top()->findChild<QWidget*>(objectName) : nullptr;
    ASSERT_NE(widget, nullptr) << objectName.toStdString() << " on " << topRoute().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    settle();
}

QString RunningFixture::runImage() const {
    return child(QStringLiteral("runButton"))->property("image").toString();
}

void RunningFixture::answerStake(const QString& status, const QString& txid) {
    bridgeResult(stakeMethod, status.isEmpty()
                                  ? QByteArray("[]")
                                  : QStringLiteral(R"([{"stake_tx_id":"%1","stake_status":"%2"}])")
                                        .arg(txid, status)
                                        .toUtf8());
}

QJsonObject RunningFixture::lastDaemonBody(const QString& endpoint) const {
    const QString path = QStringLiteral("/operator/") + endpoint;
    for (auto it = peers.requests.crbegin(); it != peers.requests.crend(); ++it)
        if (it->path == path) return QJsonDocument::fromJson(it->body).object();
    return {};
}

quint16 RunningFixture::closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort(); // closed again when server goes
}

ToastOverlay::Kind RunningFixture::toastKind() const {
    return overlay()->kind();
}

QString RunningFixture::toastText() const {
    return overlay()->text();
}

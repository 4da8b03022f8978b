#pragma once

#include "main/my_app.h"
#include "scoped_env.h"
#include "stub_http_server.h"
#include "ui_fixture.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <functional>
#include <optional>

// The real window on virtual time, with every peer of the dashboard answered in-process: the
// bridge ("/bridge", by JSON-RPC method), the daemon ("/operator/..."), the explorer and the
// price service. Every peer starts with a healthy, fixed answer; tests change what they need.
class DashboardFixture : public UiFixture {
public:
    // Every line logged while the test ran.
    static QStringList& messages();

protected:
    void SetUp() override;
    void TearDown() override;

    // The bridge answers method with this "result" (JSON text).
    void bridgeResult(const QString& method, const QByteArray& result);
    // The daemon answers path ("processing_stats", ...) with {"status":true,"data":data}.
    void daemonData(const QString& endpoint, const QByteArray& data);
    // The daemon answers path with this whole body.
    void daemonBody(const QString& endpoint, const QByteArray& body);
    // The explorer's balance of an address, in satoshis.
    void explorerBalance(const QString& address, qint64 satoshis);

    int bridgeCalls(const QString& method) const;
    int daemonCalls(const QString& endpoint) const;
    // Lines logged since the start of the test that contain text.
    QStringList logged(const QString& text) const;

    // The window showing route "Home" alone.
    void openHome(bool showTutorial = false);
    // A widget alone in a window of the application's style.
    void host(QWidget* widget);

    // Runs the event loop (real time, for loopback replies) until done() or a few seconds.
    static bool waitUntil(const std::function<bool()>& done);
    // Lets replies in flight arrive.
    static void drain();

    StubHttpServer peers;
    std::unique_ptr<QWidget> hosted;

private:
    ScopedEnv m_env;
    QHash<QString, QByteArray> m_bridge;
    QStringList m_bridgeLog;
};

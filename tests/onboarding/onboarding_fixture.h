#pragma once

#include "stub_http_server.h"
#include "ui_fixture.h"

#include "common/navigator.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <vector>

class QLineEdit;

// Stands in for the window's navigator once the dialogs are done, so the "Home" route that
// OpenHome opens (and its argument) can be seen without building the dashboard.
class HomeRecorder : public Navigator {
public:
    void pushNamed(const QString& name, const QVariant& argument) override;
    void replaceAllNamed(const QString& name, const QVariant& argument) override;
    void pop() override;

    std::optional<QVariant> homeArgument;
    Navigator* forward = nullptr;
};

// The real window on fake time, processes and store; the bridge ("/bridge", JSON-RPC) and
// the daemon ("/operator/...") answered in-process; the key-protection plug-in on memory.
class OnboardingFixture : public UiFixture {
public:
    // Every debug, info and warning line written while the test ran.
    static QStringList& messages();

protected:
    void SetUp() override;
    void TearDown() override;

    // The window with only the given route.
    void openRoute(const QString& name, const QVariant& argument = {});
    // The bridge answers method with this whole body.
    void answer(const QString& method, const QJsonObject& body);
    // Bodies of the JSON-RPC requests for method.
    QList<QJsonObject> bridgeCalls(const QString& method) const;
    // Replaces the navigator behind navigatorKey by the recorder (dialogs must be closed).
    void recordHome();
    // Runs the event loop (real time, for loopback replies) until done() or a few seconds.
    static bool waitUntil(const std::function<bool()>& done);
    StubHttpServer bridge;
    StubHttpServer daemon;
    HomeRecorder home;

    static const QString phrase; // a valid 12-word phrase

private:
    void setEnv(const char* name, const QByteArray& value);
    QHash<QByteArray, std::optional<QByteArray>> m_savedEnv;
    QHash<QString, QJsonObject> m_answers;
};

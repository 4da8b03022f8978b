#pragma once

#include "core_fixture.h"

#include <QByteArray>
#include <QHash>
#include <QUrl>
#include <optional>

// CoreFixture plus settings through the environment (restored afterwards) and a fresh
// bridge client per test.
class NetworkFixture : public CoreFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    void setEnv(const char* name, const QByteArray& value);
    // Points the bridge client at url with a known token.
    void useBridge(const QUrl& url);
    // A loopback port nobody listens on.
    static quint16 closedPort();
    // Lets detached work (a logout) run to its end.
    static void settle();

    static inline const QByteArray token = "test-token-123";

private:
    QHash<QByteArray, std::optional<QByteArray>> m_saved;
};

#include "network/http/http_exception.h"

#include <qcoro/qcorotask.h>

// What a request ended with: its value, or the failure it threw. (QCoro::waitFor never
// returns when the awaited task throws, so tests wait for this instead.)
template <typename T> struct Settled {
    std::optional<T> value;
    std::optional<HttpFailure> failure;
};

template <typename T> QCoro::Task<Settled<T>> settledTask(QCoro::Task<T> task) {
    Settled<T> settled;
    try {
        settled.value = co_await std::move(task);
    } catch (const HttpException& e) {
        settled.failure = e.failure();
    }
    co_return settled;
}

template <typename T> Settled<T> waitSettled(QCoro::Task<T> task) {
    return QCoro::waitFor(settledTask(std::move(task)));
}

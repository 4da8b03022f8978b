/*
 * Keeps the stored values in memory behind the coroutine interface, with failures and delays that
 * a test can inject. Each read, write and removal passes through check, which logs it and may
 * throw. A held removal waits on a signal, and releaseHeld lets them go one per call, oldest
 * first.
 */
#include "memory_secure_store.h"

#include "common/common_info_helper.h"

#include <qcoro/qcorosignal.h>

class MemorySecureStore::Held : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void released();
};

bool MemorySecureStore::releaseHeld() {
    if (m_held.empty()) return false;
    // The local copy keeps the signal's sender alive once it has left the list.
    auto held = m_held.front();
    m_held.erase(m_held.begin());
    Q_EMIT held->released();
    return true;
}

void MemorySecureStore::holdSessionOf(const CommonInfoHelper& session) {
    values.insert(CommonInfoHelper::operatorUuidKey, session.operatorUuid);
    values.insert(CommonInfoHelper::invitationCodeKey, session.invitationCode);
    values.insert(CommonInfoHelper::mainAddressKey, session.mainAddress);
    values.insert(CommonInfoHelper::depositAddressKey, session.depositAddress);
    values.insert(CommonInfoHelper::withdrawAddressKey, session.withdrawAddress);
}

void MemorySecureStore::check(const QString& op, const QString& key) {
    log << op + ':' + key;
    // An entry such as "remove:" without a key fails that operation for every key.
    if (m_failures.contains(op + ':' + key) || m_failures.contains(op + ':'))
        throw SecureStoreError(("injected " + op + " failure on " + key).toStdString());
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key) {
    check(QStringLiteral("read"), key);
    if (!values.contains(key)) co_return std::nullopt;
    co_return values.value(key);
}

QCoro::Task<void> MemorySecureStore::write(QString key, QString value) {
    check(QStringLiteral("write"), key);
    values.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecureStore::remove(QString key) {
    if (m_holdRemovals) {
        auto held = std::make_shared<Held>();
        m_held.push_back(held);
        co_await qCoro(held.get(), &Held::released);
    }
    // Checked after the wait, so a held removal is neither logged nor failed until it is released.
    check(QStringLiteral("remove"), key);
    values.remove(key);
    co_return;
}

#include "memory_secure_store.moc"

#include "memory_secure_store.h"

void MemorySecureStore::check(const QString& op, const QString& key) {
    log << op + ':' + key;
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
    check(QStringLiteral("remove"), key);
    values.remove(key);
    co_return;
}

/*
 * Each operation builds a new QtKeychain job under one service name, awaits its finished signal
 * and turns its error code into a result or a SecureStoreError. The coroutine owns the job from
 * makeJob until the outcome is read; runJob and fail only borrow it.
 */
#include "platform/secure_store.h"

#include "platform/seam.h"

#include <memory>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace {

template <typename Job> std::unique_ptr<Job> makeJob(const QString& key) {
    auto job = std::make_unique<Job>(QString::fromLatin1(KeychainSecureStore::serviceName));
    // A QtKeychain job deletes itself once finished by default. Here the unique_ptr owns it and
    // its error and text are read after the wait, so self-deletion would leave a dangling pointer
    // and a double delete.
    job->setAutoDelete(false);
    job->setKey(key);
    return job;
}

QCoro::Task<void> runJob(QKeychain::Job* job) {
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

// The message holds the operation, the key and the store's error text, but not the value.
[[noreturn]] void fail(const char* what, const QString& key, const QKeychain::Job& job) {
    throw SecureStoreError(QStringLiteral("Secure store %1 of \"%2\" failed: %3")
                               .arg(QLatin1String(what), key, job.errorString())
                               .toStdString());
}

} // namespace

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(key);
    co_await runJob(job.get());
    // Tested before the general error check, so that a missing entry is an answer and not a
    // failure.
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) fail("read", key, *job);
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(value);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError) fail("write", key, *job);
}

QCoro::Task<void> KeychainSecureStore::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(key);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail("delete", key, *job);
}

SecureStore& SecureStore::instance() {
    return Seam<SecureStore, KeychainSecureStore>::get();
}

void SecureStore::setInstance(SecureStore* store) {
    Seam<SecureStore, KeychainSecureStore>::set(store);
}

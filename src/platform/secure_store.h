#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

// The store could not be reached or refused the operation; what was stored is untouched.
class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text values under fixed keys in the desktop's secret store.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    // No value under the key gives std::nullopt; a failing store throws SecureStoreError.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing an absent key succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;

    static SecureStore& instance();
    static void setInstance(SecureStore* store);
};

// QtKeychain on the Secret Service. The service name never changes between releases:
// a new name would lose every stored session.
class KeychainSecureStore : public SecureStore {
public:
    static constexpr const char* serviceName = "com.ombrix.app";

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
};

#pragma once

#include <QByteArray>
#include <QString>

// Generic-password items identified by account and service. Statuses are those of
// keychain_status.h.
class ItemStore {
public:
    struct Options {
        bool requireAuth = false;
        bool syncAcrossDevices = false;
        QString authPrompt;
    };
    struct Copy {
        int status = 0;
        QByteArray data; // secret when status is 0
    };

    virtual ~ItemStore() = default;

    // DuplicateItem when the account and service already hold an item.
    virtual int add(const QString& account, const QString& service, const QByteArray& data,
                    const Options& options) = 0;
    virtual Copy copy(const QString& account, const QString& service) = 0;
    // ItemNotFound when there was nothing to remove.
    virtual int remove(const QString& account, const QString& service) = 0;
};

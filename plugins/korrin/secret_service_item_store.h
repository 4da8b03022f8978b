#pragma once

#include "item_store.h"

// Generic-password items as Secret Service items in the default collection, with the
// attributes "account" and "service". There is no syncing on Linux, so
// syncAcrossDevices is only accepted; with requireAuth the prompt text goes into the
// item's label, and the collection's own unlock stands in for user presence.
class SecretServiceItemStore : public ItemStore {
public:
    int add(const QString& account, const QString& service, const QByteArray& data,
            const Options& options) override;
    Copy copy(const QString& account, const QString& service) override;
    int remove(const QString& account, const QString& service) override;
};

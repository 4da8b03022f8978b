#pragma once

#include "key_vault.h"

// Private keys as Secret Service items in the default collection: the secret is the
// key's PKCS#8 DER, found by the attribute "tag"; a random "key-id" keeps two keys
// under one tag apart, and "public-key" (the hex point) lets encryption work on a
// locked collection. The label names the tag and, once set, the prompt text; the
// collection's own unlock stands in for user presence, whatever requireAuth says.
class SecretServiceKeyVault : public KeyVault {
public:
    bool isAvailable() override;
    Creation createKey(const QString& tag, bool permanent, bool requireAuth) override;
    int setAuthenticationPrompt(const QString& tag, const QString& prompt) override;
    Lookup findPublicKey(const QString& tag) override;
    Keys findPrivateKeys(const QString& tag) override;
    int deleteKeys(const QString& tag) override;
};

#pragma once

#include "ec_key.h"

#include <QList>
#include <QString>

// Where the plug-in's P-256 key pairs live, found again by their tag. Several keys may
// share a tag; each creation adds one. Statuses are those of keychain_status.h.
class KeyVault {
public:
    struct Creation {
        int status = 0;
        QString description; // the failure's text when status is not 0
    };
    struct Lookup {
        int status = 0;
        QString description;
        EcKey key; // the public key when status is 0
    };
    struct Keys {
        int status = 0;
        QString description;
        QList<EcKey> keys; // every private key under the tag when status is 0
    };

    virtual ~KeyVault() = default;

    // Whether keys can be created and found at all.
    virtual bool isAvailable() = 0;
    // A non-permanent key is made and dropped: later lookups do not find it.
    virtual Creation createKey(const QString& tag, bool permanent, bool requireAuth) = 0;
    // Records the prompt that guards the keys under tag.
    virtual int setAuthenticationPrompt(const QString& tag, const QString& prompt) = 0;
    // The newest key's public half, from public material alone: never unlocks or prompts.
    virtual Lookup findPublicKey(const QString& tag) = 0;
    // Every private key under tag, newest first. This is where the store may ask the user
    // to unlock it; a refusal is AuthFailed.
    virtual Keys findPrivateKeys(const QString& tag) = 0;
    // Removes every key under tag; ItemNotFound when there was none.
    virtual int deleteKeys(const QString& tag) = 0;
};

#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// Synchronous access to the Secret Service (libsecret) in Qt terms, for the key vault
// and the item store. Items go to the default collection; searches unlock it when
// needed, and that unlock is all the user-presence check there is on Linux.
// Failures come back as keychain_status.h codes with libsecret's own text.
class SecretServiceClient {
public:
    enum class Kind { Key, Item };
    using Attributes = QMap<QString, QString>;

    struct Result {
        int status = 0;
        QString description;
    };
    struct Search {
        int status = 0;
        QString description;
        QByteArray secret; // the first match's secret, when asked for
        int count = 0;     // every match
    };
    struct Entry {
        Attributes attributes;
        QByteArray secret; // loaded only with Access::Secrets; secret: wipe it when done
        quint64 created = 0;
    };
    struct Entries {
        int status = 0;
        QString description;
        QList<Entry> entries; // newest first
    };
    // AttributesOnly reads what the service shows without an unlock and never prompts;
    // Secrets unlocks the collection when needed, which is where the user is asked.
    enum class Access { AttributesOnly, Secrets };

    // The service answers on the session bus and has a default collection.
    static bool isAvailable();
    static Result store(Kind kind, const Attributes& attributes, const QString& label,
                        const QByteArray& secret);
    // ItemNotFound when nothing matches.
    static Search find(Kind kind, const Attributes& attributes, bool loadSecret);
    // Every match; ItemNotFound when nothing matches.
    static Entries findAll(Kind kind, const Attributes& attributes, Access access);
    // Every match; ItemNotFound when nothing matched.
    static Result removeAll(Kind kind, const Attributes& attributes);
    static Result relabelAll(Kind kind, const Attributes& attributes, const QString& label);
};

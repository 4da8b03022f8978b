#pragma once

#include <QMap>
#include <QString>

// The stored session as the import flow leaves it, read and written through the application's
// own store and plug-in (the Secret Service, and libkorrin.so on it).
namespace StoredSession {

// Stores the session's addresses, invitation code, operator id and phrase (encrypted under a
// new key) as an import does. False when the phrase was not stored.
bool save();
// The six entries that are there (absent ones left out); an unreadable store gives nothing.
QMap<QString, QString> read();
// Removes the six entries and every key under the operator's tag.
void erase(const QString& operatorUuid);
// Removes the keys under the operator's tag, leaving the entries: the phrase no longer opens.
void deleteKeys(const QString& operatorUuid);

} // namespace StoredSession

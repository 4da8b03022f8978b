/*
 * Runs blocking libsecret calls and turns their GLib results into Qt values and status codes. Each
 * public operation opens its own connection, and those that look for items go through one shared
 * search helper. The connection and search helpers return either a live object or a filled
 * failure, and callers test the object to tell which. GLib objects are mostly held by unique_ptr
 * with matching deleters, so early returns release them; the collection from the availability
 * probe is released by hand.
 */
#include "secret_service_client.h"

#include "ec_key.h"
#include "keychain_status.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <memory>

namespace {

// Both schemas are built once and live until the program ends, so the returned pointer may be
// kept. Zero initialising leaves a null name after the last attribute, which is where libsecret
// stops reading. An attribute that callers pass must be declared here with its exact name, or
// libsecret rejects the table.
const SecretSchema* schemaFor(SecretServiceClient::Kind kind) {
    static const SecretSchema keySchema = [] {
        SecretSchema s{};
        s.name = "org.ombrix.korrin.Key";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"tag", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {"key-id", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[3] = {"public-key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    static const SecretSchema itemSchema = [] {
        SecretSchema s{};
        s.name = "org.ombrix.korrin.Item";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return kind == SecretServiceClient::Kind::Key ? &keySchema : &itemSchema;
}

// These words are saved with the items and matched in searches; changing one would hide what is
// already stored.
const char* kindText(SecretServiceClient::Kind kind) {
    return kind == SecretServiceClient::Kind::Key ? "key" : "item";
}

struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct GObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct GHashTableUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
// Drops the reference on each item and then frees the list nodes, so an item pointer taken from
// the list is good just as long as the list is.
struct ItemListFree {
    void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
struct SecretValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using ItemList = std::unique_ptr<GList, ItemListFree>;

QString describe(const GError* error, const char* fallback) {
    return QString::fromUtf8(error && error->message ? error->message : fallback);
}

// GLib error codes have meaning just within their domain, so the domain is tested with the code. A
// null error or one from another domain, such as D-Bus, ends as Internal.
int statusOf(const GError* error) {
    if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        return KeychainStatus::AuthFailed;
    if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_NO_SUCH_OBJECT)
        return KeychainStatus::ItemNotFound;
    return KeychainStatus::Internal;
}

// The attribute table points into utf8, which must outlive it.
class AttributeTable {
public:
    AttributeTable(SecretServiceClient::Kind kind, const SecretServiceClient::Attributes& attrs)
        : m_table(g_hash_table_new(g_str_hash, g_str_equal)) {
        // One slot for each key and value plus the kind pair: two attributes need 2 * (2 + 1) = 6.
        m_utf8.reserve(2 * (attrs.size() + 1));
        add(QByteArrayLiteral("kind"), kindText(kind));
        for (auto it = attrs.cbegin(); it != attrs.cend(); ++it)
            add(it.key().toUtf8(), it.value().toUtf8());
    }
    GHashTable* get() const { return m_table.get(); }

private:
    void add(const QByteArray& key, const QByteArray& value) {
        m_utf8.append(key);
        // The pointer is taken from the list's own element, whose buffer stays alive after the
        // temporaries made by toUtf8 are gone.
        const char* k = m_utf8.last().constData();
        m_utf8.append(value);
        g_hash_table_insert(m_table.get(), const_cast<char*>(k),
                            const_cast<char*>(m_utf8.last().constData()));
    }
    std::unique_ptr<GHashTable, GHashTableUnref> m_table;
    QList<QByteArray> m_utf8;
};

struct Connection {
    ServicePtr service;
    SecretServiceClient::Result failure;
};

Connection connect() {
    GError* raw = nullptr;
    ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
    // Wrapped after the call, because the library fills raw during it; raw remains readable until
    // this owner goes out of scope.
    ErrorPtr error(raw);
    if (!service)
        return {nullptr,
                {KeychainStatus::NotAvailable, describe(raw, "Secret Service not available")}};
    return {std::move(service), {}};
}

struct Matches {
    ItemList items;
    SecretServiceClient::Result failure;
};

// Null items mean failure is filled. An empty result carries no GError, so it is told apart as
// ItemNotFound after the error test.
Matches search(SecretService* service, SecretServiceClient::Kind kind,
               const SecretServiceClient::Attributes& attributes, int flags,
               bool lockedIsFailure = true) {
    AttributeTable table(kind, attributes);
    GError* raw = nullptr;
    ItemList items(secret_service_search_sync(service, schemaFor(kind), table.get(),
                                              SecretSearchFlags(flags), nullptr, &raw));
    ErrorPtr error(raw);
    if (raw) return {nullptr, {statusOf(raw), describe(raw, "search failed")}};
    if (!items) return {nullptr, {KeychainStatus::ItemNotFound, QStringLiteral("no such item")}};
    // An unlock the user dismisses need not raise an error; the items can just come back still
    // locked. One locked match is enough to fail the whole search: of three matches with one
    // locked, none is returned.
    for (GList* l = items.get(); lockedIsFailure && l; l = l->next) {
        if (secret_item_get_locked(SECRET_ITEM(l->data)))
            return {nullptr,
                    {KeychainStatus::AuthFailed, QStringLiteral("the collection is locked")}};
    }
    return {std::move(items), {}};
}

SecretServiceClient::Attributes attributesOf(SecretItem* item) {
    SecretServiceClient::Attributes attributes;
    std::unique_ptr<GHashTable, GHashTableUnref> table(secret_item_get_attributes(item));
    if (!table) return attributes;
    GHashTableIter it;
    gpointer key = nullptr;
    gpointer value = nullptr;
    g_hash_table_iter_init(&it, table.get());
    while (g_hash_table_iter_next(&it, &key, &value))
        attributes.insert(QString::fromUtf8(static_cast<const char*>(key)),
                          QString::fromUtf8(static_cast<const char*>(value)));
    return attributes;
}

} // namespace

bool SecretServiceClient::isAvailable() {
    Connection connection = connect();
    if (!connection.service) return false;
    GError* raw = nullptr;
    // A running service may still lack a default collection, in which case this is null.
    SecretCollection* collection = secret_collection_for_alias_sync(
        connection.service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw);
    ErrorPtr error(raw);
    if (!collection) return false;
    g_object_unref(collection);
    return true;
}

// An item whose attributes match an existing one takes its place in libsecret, so callers that
// want separate items must pass something unique.
SecretServiceClient::Result SecretServiceClient::store(Kind kind, const Attributes& attributes,
                                                       const QString& label,
                                                       const QByteArray& secret) {
    Connection connection = connect();
    if (!connection.service) return connection.failure;
    AttributeTable table(kind, attributes);
    std::unique_ptr<SecretValue, SecretValueUnref> value(
        secret_value_new(secret.constData(), secret.size(),
                         kind == Kind::Key ? "application/octet-stream" : "text/plain"));
    GError* raw = nullptr;
    const gboolean stored = secret_service_store_sync(
        connection.service.get(), schemaFor(kind), table.get(), SECRET_COLLECTION_DEFAULT,
        label.toUtf8().constData(), value.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (!stored)
        return {raw ? statusOf(raw) : KeychainStatus::Internal, describe(raw, "store failed")};
    return {};
}

SecretServiceClient::Search SecretServiceClient::find(Kind kind, const Attributes& attributes,
                                                      bool loadSecret) {
    Connection connection = connect();
    if (!connection.service)
        return {connection.failure.status, connection.failure.description, {}, 0};
    // The unlock is requested even when the secret is not wanted, so a plain existence check can
    // prompt the user too.
    int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK;
    if (loadSecret) flags |= SECRET_SEARCH_LOAD_SECRETS;
    Matches matches = search(connection.service.get(), kind, attributes, flags);
    if (!matches.items) return {matches.failure.status, matches.failure.description, {}, 0};
    Search result;
    result.count = int(g_list_length(matches.items.get()));
    if (loadSecret) {
        std::unique_ptr<SecretValue, SecretValueUnref> value(
            secret_item_get_secret(SECRET_ITEM(matches.items->data)));
        if (!value)
            return {KeychainStatus::AuthFailed,
                    QStringLiteral("the secret could not be loaded"),
                    {},
                    result.count};
        gsize length = 0;
        const gchar* data = secret_value_get(value.get(), &length);
        result.secret = QByteArray(data, qsizetype(length));
    }
    return result;
}

SecretServiceClient::Result SecretServiceClient::removeAll(Kind kind,
                                                           const Attributes& attributes) {
    Connection connection = connect();
    if (!connection.service) return connection.failure;
    Matches matches = search(connection.service.get(), kind, attributes,
                             SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);
    if (!matches.items) return matches.failure;
    // Stops at the first failure without undoing earlier deletions: if the second of three fails,
    // the first is gone and the other two remain.
    for (GList* l = matches.items.get(); l; l = l->next) {
        GError* raw = nullptr;
        const gboolean deleted = secret_item_delete_sync(SECRET_ITEM(l->data), nullptr, &raw);
        ErrorPtr error(raw);
        if (!deleted)
            return {raw ? statusOf(raw) : KeychainStatus::Internal, describe(raw, "delete failed")};
    }
    return {};
}

SecretServiceClient::Result SecretServiceClient::relabelAll(Kind kind, const Attributes& attributes,
                                                            const QString& label) {
    Connection connection = connect();
    if (!connection.service) return connection.failure;
    Matches matches = search(connection.service.get(), kind, attributes,
                             SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);
    if (!matches.items) return matches.failure;
    const QByteArray utf8 = label.toUtf8();
    // As with deletion, a failure part way leaves earlier items with the new label and the rest
    // with the old one.
    for (GList* l = matches.items.get(); l; l = l->next) {
        GError* raw = nullptr;
        const gboolean set =
            secret_item_set_label_sync(SECRET_ITEM(l->data), utf8.constData(), nullptr, &raw);
        ErrorPtr error(raw);
        if (!set)
            return {raw ? statusOf(raw) : KeychainStatus::Internal, describe(raw, "update failed")};
    }
    return {};
}

SecretServiceClient::Entries SecretServiceClient::findAll(Kind kind, const Attributes& attributes,
                                                          Access access) {
    Connection connection = connect();
    if (!connection.service) return {connection.failure.status, connection.failure.description, {}};
    const bool secrets = access == Access::Secrets;
    int flags = SECRET_SEARCH_ALL;
    if (secrets) flags |= SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS;
    // Without secrets a locked item is an acceptable match, since its attributes can be read; with
    // secrets it fails the search.
    Matches matches = search(connection.service.get(), kind, attributes, flags, secrets);
    if (!matches.items) return {matches.failure.status, matches.failure.description, {}};
    Entries result;
    for (GList* l = matches.items.get(); l; l = l->next) {
        SecretItem* item = SECRET_ITEM(l->data);
        Entry entry{attributesOf(item), {}, quint64(secret_item_get_created(item))};
        if (secrets) {
            std::unique_ptr<SecretValue, SecretValueUnref> value(secret_item_get_secret(item));
            if (!value) {
                // The entries gathered so far hold plain copies of secrets, which are overwritten
                // before the result is dropped.
                for (Entry& loaded : result.entries)
                    wipe(loaded.secret);
                return {KeychainStatus::AuthFailed,
                        QStringLiteral("the secret could not be loaded"),
                        {}};
            }
            gsize length = 0;
            const gchar* data = secret_value_get(value.get(), &length);
            // A deep copy, needed because value releases its reference at the end of this block.
            // The caller then owns the copy.
            entry.secret = QByteArray(data, qsizetype(length));
        }
        result.entries.append(std::move(entry));
    }
    // Callers rely on newest first: creation times 100, 300, 200 come out as 300, 200, 100. Items
    // with equal times keep the order in which the service gave them.
    std::stable_sort(result.entries.begin(), result.entries.end(),
                     [](const Entry& a, const Entry& b) { return a.created > b.created; });
    return result;
}

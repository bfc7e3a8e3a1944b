// SPDX-License-Identifier: GPL-3.0-or-later
// libsecret first: glib uses the word "signals", which Qt defines as a macro.
#include <libsecret/secret.h>

#include "storage/secret_service_store.h"

namespace talvo {

namespace {

// Builds the two-attribute match for one item. The keys are literals, so the table frees only the
// values (g_free on each g_strdup copy) once the caller unrefs it.
GHashTable *attributesFor(const QByteArray &service, const QByteArray &account)
{
    GHashTable *attributes = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
    g_hash_table_insert(attributes, const_cast<char *>("service"), g_strdup(service.constData()));
    g_hash_table_insert(attributes, const_cast<char *>("account"), g_strdup(account.constData()));
    return attributes;
}


SecretSchema *asSchema(void *schema)
{
    return static_cast<SecretSchema *>(schema);
}

} // namespace

// The schema is created once per store and released in the destructor; every lookup, search and
// store passes it, so items are matched on the service and account attributes.
SecretServiceStore::SecretServiceStore(QString serviceName)
    : m_service(serviceName.toUtf8()),
      // Items are matched by their two attributes only, so that another build of the app with
      // the same service name finds them.
      m_schema(secret_schema_new("app.talvo.player.Item", SECRET_SCHEMA_DONT_MATCH_NAME, "service",
                                 SECRET_SCHEMA_ATTRIBUTE_STRING, "account", SECRET_SCHEMA_ATTRIBUTE_STRING,
                                 nullptr))
{
}

SecretServiceStore::~SecretServiceStore()
{
    secret_schema_unref(asSchema(m_schema));
}

std::optional<QByteArray> SecretServiceStore::find(const QString &account)
{
    GError *error = nullptr;
    GHashTable *attributes = attributesFor(m_service, account.toUtf8());
    // A missing item gives a null value with no error, while a failed call sets the error. Both
    // end as nothing, so callers cannot tell a missing item from a failing keyring.
    SecretValue *value = secret_password_lookupv_binary_sync(asSchema(m_schema), attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    // The bytes are copied out before the value is released. Because `length` is passed, data
    // holding zero bytes comes back whole.
    QByteArray data(bytes, qsizetype(length));
    secret_value_unref(value);
    return data;
}

StoreStatus SecretServiceStore::store(const QString &account, const QByteArray &data)
{
    GError *error = nullptr;
    GHashTable *attributes = attributesFor(m_service, account.toUtf8());
    SecretValue *value = secret_value_new(data.constData(), data.size(), "application/octet-stream");
    // The label names the item, never its content.
    const QByteArray label = "Talvo Player " + account.toUtf8();
    // Writes to the default collection under the label and attributes. Success is read from the
    // return value, and any error is only freed.
    const gboolean stored = secret_password_storev_binary_sync(
        asSchema(m_schema), attributes, SECRET_COLLECTION_DEFAULT, label.constData(), value, nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    if (error)
        g_error_free(error);
    return stored ? StoreStatus::Success : StoreStatus::Failed;
}

StoreStatus SecretServiceStore::update(const QString &account, const QByteArray &data)
{
    // Storing with the same attributes replaces the existing item's data in place.
    GError *error = nullptr;
    GHashTable *attributes = attributesFor(m_service, account.toUtf8());
    // An error here gives Failed and an empty result (a null list) gives NotFound. Only a
    // non-empty match list goes on to store, after its items are released.
    GList *items = secret_password_searchv_sync(asSchema(m_schema), attributes, SECRET_SEARCH_NONE, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
        g_error_free(error);
        return StoreStatus::Failed;
    }
    if (!items)
        return StoreStatus::NotFound;
    g_list_free_full(items, g_object_unref);
    return store(account, data);
}

StoreStatus SecretServiceStore::add(const QString &account, const QByteArray &data)
{
    // Unlike update, no search comes first: the item is stored directly under its attributes.
    return store(account, data);
}

} // namespace talvo

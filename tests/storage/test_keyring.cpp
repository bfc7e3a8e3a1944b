// SPDX-License-Identifier: GPL-3.0-or-later
// Against the real Secret Service of the test session (gnome-keyring, unlocked for the run).
#include "storage/secret_service_store.h"
#include "storage/vault.h"

#include <QTest>
#include <QUuid>

using namespace talvo;

// Exercises SecretServiceStore, and a Vault over it, against the session's real Secret Service.
// Each slot opens stores by service name, then adds, updates and finds items, and checks that a
// 32-byte binary key and a sealed box survive the trip through the keyring, including when read
// back by a second store opened under the same name. The member service name carries a fresh UUID,
// so each run starts with no items.
class KeyringTest : public QObject
{
    Q_OBJECT

    QString m_service = "app.talvo.player.test." + QUuid::createUuid().toString(QUuid::WithoutBraces);

private slots:
    void updateAddAndFind()
    {
        SecretServiceStore store(m_service);
        QCOMPARE(store.find("source"), std::nullopt);
        // Updating an absent item reports NotFound and does not create it, as the following add's
        // Success shows.
        QCOMPARE(store.update("source", "x"), StoreStatus::NotFound);
        QCOMPARE(store.add("source", "first"), StoreStatus::Success);
        QCOMPARE(store.find("source"), std::optional<QByteArray>("first"));
        QCOMPARE(store.update("source", "second"), StoreStatus::Success);
        QCOMPARE(store.find("source"), std::optional<QByteArray>("second"));
        // Items of another service name are apart.
        SecretServiceStore other(m_service + ".other");
        QCOMPARE(other.find("source"), std::nullopt);
    }

    void binaryDataRoundTrips()
    {
        SecretServiceStore store(m_service);
        QByteArray key(32, '\0');
        for (int i = 0; i < key.size(); ++i)
            key[i] = char(i * 37); // NUL bytes and high bytes included
        // The folder is left empty because only the cache key is used here.
        Vault vault(store, {});
        vault.save("catalogue-cache-key", key);
        QCOMPARE(vault.cacheKey(), key);
        QCOMPARE(store.find("catalogue-cache-key"), std::optional<QByteArray>(key));
    }

    void vaultSealsWithTheKeyringKey()
    {
        // The ".seal" suffix keeps this cache key apart from the one binaryDataRoundTrips saves
        // under the plain service name.
        SecretServiceStore store(m_service + ".seal");
        Vault vault(store, {});
        const QByteArray sealed = vault.encryptCache("library");
        SecretServiceStore again(m_service + ".seal");
        Vault reopened(again, {});
        QCOMPARE(reopened.decryptCache(sealed), std::optional<QByteArray>("library"));
    }
};

QTEST_GUILESS_MAIN(KeyringTest)
#include "test_keyring.moc"

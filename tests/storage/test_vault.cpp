// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/errors.h"
#include "storage/vault.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace talvo;

// Tests Vault over MemoryCredentialStore, whose refuse flags and add counter let each slot force
// store failures and count add calls. Saving adds an item once and updates it afterwards, and
// refused calls raise PlayerIssue with their own sentences. The cache key is 32 bytes; it is made
// when first needed, replaced when malformed, and seals data as nonce, ciphertext and tag. The
// library file is written whole into a folder that may have to be created, leftovers of its
// interrupted writes are removed, and a file sealed under another key opens to nothing without
// being deleted.
class VaultTest : public QObject
{
    Q_OBJECT

private slots:
    void saveAddsThenUpdates()
    {
        MemoryCredentialStore store;
        Vault vault(store, {});
        vault.save("source", "one");
        // The first save finds no item and adds it; the second finds it and updates, so the add
        // counter stays at 1.
        QCOMPARE(store.addCalls, 1);
        vault.save("source", "two");
        QCOMPARE(store.addCalls, 1);
        QCOMPARE(vault.read("source"), std::optional<QByteArray>("two"));
        QCOMPARE(vault.read("other"), std::nullopt);
    }

    void refusalsHaveTheirOwnSentence_data()
    {
        QTest::addColumn<bool>("itemExists");
        QTest::addColumn<bool>("refuseUpdate");
        QTest::addColumn<bool>("refuseAdd");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<int>("addCalls");
        // Rows: whether an item exists, which store call refuses, the expected PlayerIssue text
        // and how many adds are tried.
        QTest::newRow("update refused") << true << true << false << "Cannot Update Player Keychain." << 0;
        // A refused update of an item that does not exist yet never falls back to an add.
        QTest::newRow("update refused, no item") << false << true << false << "Cannot Update Player Keychain." << 0;
        // With no item the save tries exactly one add, which is refused, so addCalls is 1.
        QTest::newRow("add refused") << false << false << true << "Cannot Save Player Credentials In Keychain." << 1;
    }
    void refusalsHaveTheirOwnSentence()
    {
        QFETCH(bool, itemExists);
        QFETCH(bool, refuseUpdate);
        QFETCH(bool, refuseAdd);
        QFETCH(QString, sentence);
        QFETCH(int, addCalls);
        MemoryCredentialStore store;
        if (itemExists)
            store.items.insert("source", "old");
        store.refuseUpdate = refuseUpdate;
        store.refuseAdd = refuseAdd;
        Vault vault(store, {});
        try {
            vault.save("source", "new");
            QFAIL("save should have failed");
        } catch (const PlayerIssue &issue) {
            QCOMPARE(issue.text(), sentence);
        }
        QCOMPARE(store.addCalls, addCalls);
        // A failed save leaves the store as it was: the old value, or no item at all.
        QCOMPARE(store.items.value("source"), itemExists ? QByteArray("old") : QByteArray());
    }

    void cacheKeyIsCreatedOnceAndMalformedKeysReplaced()
    {
        MemoryCredentialStore store;
        Vault vault(store, {});
        const QByteArray key = vault.cacheKey();
        QCOMPARE(key.size(), 32);
        QCOMPARE(vault.cacheKey(), key);
        QCOMPARE(store.items.value("catalogue-cache-key"), key);

        // A 31-byte key counts as malformed; the next call makes a new 32-byte key and stores it
        // in its place.
        store.items.insert("catalogue-cache-key", QByteArray(31, 'k'));
        const QByteArray replaced = vault.cacheKey();
        QCOMPARE(replaced.size(), 32);
        QVERIFY(replaced != key);
        QCOMPARE(store.items.value("catalogue-cache-key"), replaced);
    }

    void cacheKeyFailsWhenItCannotBeSaved()
    {
        MemoryCredentialStore store;
        store.refuseAdd = true;
        Vault vault(store, {});
        // When the new key cannot be stored, cacheKey throws and the store stays without a key.
        QVERIFY_THROWS_EXCEPTION(PlayerIssue, vault.cacheKey());
        QVERIFY(!store.items.contains("catalogue-cache-key"));
    }

    void sealedBoxLayoutAndTampering()
    {
        MemoryCredentialStore store;
        Vault vault(store, {});
        const QByteArray plain = "{\"source\":{},\"items\":[]}";
        const QByteArray first = vault.encryptCache(plain);
        const QByteArray second = vault.encryptCache(plain);
        // 12 bytes of nonce, ciphertext as long as the plaintext, then a 16-byte tag; the 24-byte
        // plaintext here seals to 52 bytes.
        QCOMPARE(first.size(), 12 + plain.size() + 16);
        QVERIFY(first != second); // a new nonce every time
        QCOMPARE(vault.decryptCache(first), std::optional<QByteArray>(plain));
        QCOMPARE(vault.decryptCache(second), std::optional<QByteArray>(plain));

        // Wherever the same key is, the same file opens: the layout is plain nonce ‖ ciphertext ‖ tag.
        QCOMPARE(openWithKey(store.items.value("catalogue-cache-key"), first), std::optional<QByteArray>(plain));

        QByteArray lastByte = first;
        lastByte[lastByte.size() - 1] = char(lastByte.back() ^ 1);
        QByteArray cipherByte = first;
        // Byte 13 is the second ciphertext byte, right after the 12-byte nonce.
        cipherByte[13] = char(cipherByte[13] ^ 0x80);
        QVERIFY(!vault.decryptCache(lastByte));
        QVERIFY(!vault.decryptCache(cipherByte));
        QVERIFY(!vault.decryptCache(first.left(first.size() - 1)));
        // 27 bytes is one short of the smallest box, nonce plus tag.
        QVERIFY(!vault.decryptCache(first.left(27)));
        QVERIFY(!vault.decryptCache({}));
        // An empty plaintext still seals to 28 bytes and opens.
        QCOMPARE(vault.decryptCache(vault.encryptCache({})), std::optional<QByteArray>(QByteArray()));
    }

    void libraryFileIsWrittenAtomicallyAndReadBack()
    {
        QTemporaryDir dir;
        MemoryCredentialStore store;
        Vault vault(store, dir.filePath("nested/cache"));
        QVERIFY(!vault.readLibrary());
        QVERIFY(!store.items.contains("catalogue-cache-key")); // no file: no key is made

        vault.writeLibrary("first");
        // The second write replaces the first whole; reading gives only "second".
        vault.writeLibrary("second");
        QCOMPARE(vault.readLibrary(), std::optional<QByteArray>("second"));
        QFile file(vault.libraryPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray sealed = file.readAll();
        // The file holds only the sealed box, so the plaintext never appears in it.
        QVERIFY(!sealed.contains("second"));
        // The nested folders were created and only the library file remains; the write leaves no
        // temporary file beside it.
        QCOMPARE(QDir(dir.filePath("nested/cache")).entryList(QDir::Files), QStringList{"talvo-library-v1.json"});
    }

    void writeRemovesTemporariesOfInterruptedWrites()
    {
        QTemporaryDir dir;
        MemoryCredentialStore store;
        Vault vault(store, dir.path());
        // Only the leftover named after the library file with a suffix like AbC123 is expected to
        // go; another file's leftover and the .bak1 file must survive.
        for (const char *name : {"talvo-library-v1.json.AbC123", "keep.json.AbC123", "talvo-library-v1.json.bak1"}) {
            QFile leftover(dir.filePath(name));
            QVERIFY(leftover.open(QIODevice::WriteOnly));
        }
        vault.writeLibrary("library");
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 (QStringList{"keep.json.AbC123", "talvo-library-v1.json", "talvo-library-v1.json.bak1"}));
        QCOMPARE(vault.readLibrary(), std::optional<QByteArray>("library"));
    }

    void foreignKeyOpensNothingAndDeletesNothing()
    {
        QTemporaryDir dir;
        MemoryCredentialStore store;
        Vault vault(store, dir.path());
        vault.writeLibrary("secret catalogue");
        store.items.remove("catalogue-cache-key"); // the keyring was cleared
        // The library sealed under the removed key cannot be opened with the new key that reading
        // makes.
        QVERIFY(!vault.readLibrary());
        QVERIFY(QFile::exists(vault.libraryPath()));
        QCOMPARE(store.items.value("catalogue-cache-key").size(), 32); // opening made a new key
    }

    void writeFailsWhenTheFolderCannotBeMade()
    {
        QTemporaryDir dir;
        // A plain file named "file" stands where a folder is needed, so "file/cache" cannot be
        // created and the write throws std::runtime_error.
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        MemoryCredentialStore store;
        Vault vault(store, dir.filePath("file/cache"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, vault.writeLibrary("x"));
    }
};

QTEST_GUILESS_MAIN(VaultTest)
#include "test_vault.moc"

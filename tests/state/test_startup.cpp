// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/json.h"
#include "state/player_state.h"
#include "storage/secret_service_store.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace talvo;

namespace {

// Checks what PlayerState does at start-up with whatever it finds: an account item in a credential
// store and a sealed library file in a folder. Each case seeds a MemoryCredentialStore and a
// QTemporaryDir, may write a library through Vault with the helper below, then builds PlayerState
// and inspects what it publishes and what it left behind. The table expects the library to load
// only when the saved account and the file's account agree on address, user name and password,
// while name and type may differ. Damaged files, swapped keys and a refusing store all load no
// items, and start-up leaves the file and the account item exactly as found.
const Source kSaved{"Saved name", "xtream", "http://tv.example:8080", "user", "pass"};

// Builds count live entries in group News whose ids and names count up from 0, so entries(3) gives
// ids "0", "1" and "2"; the same count always gives an equal list, which restartOverTheRealKeyring
// relies on when it compares with entries(5).
MediaList entries(int count)
{
    MediaList list;
    for (int i = 0; i < count; ++i)
        list.append(Media{QString::number(i), "Channel " + QString::number(i), "live", "News", "", std::nullopt,
                          "ts", std::nullopt});
    return list;
}

// Seals a LibrarySnapshot of the given account and items into the folder through a Vault over the
// same store, so any cache key the write makes lands in the store that PlayerState is later given.
void writeLibrary(CredentialStore &store, const QString &dir, const Source &source, const MediaList &items)
{
    Vault(store, dir).writeLibrary(writeJson(LibrarySnapshot{source, items}));
}

} // namespace

// Each PlayerState here is built from settings whose last field is the test's temporary folder, so
// the library file is looked for there.
class StartupTest : public QObject
{
    Q_OBJECT

    Settings settingsFor(const QTemporaryDir &dir) { return Settings{"test", QUrl("http://127.0.0.1:1/api-player/v1/"), "", dir.path()}; }

private slots:
    // Each row gives the account item to seed, whether to write a library of three entries, which
    // account that file carries, and what start-up should publish.
    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("savedAccount"); // empty: no item
        QTest::addColumn<bool>("writeFile");
        QTest::addColumn<Source>("fileAccount");
        QTest::addColumn<bool>("expectSource");
        QTest::addColumn<int>("expectItems");

        // The saved account item is the JSON of kSaved; each variant below changes one or two of
        // its fields.
        const QByteArray saved = writeJson(kSaved);
        Source renamed = kSaved;
        renamed.name = "Other name";
        renamed.type = "m3u";
        Source otherPassword = kSaved;
        otherPassword.password = "pass2";
        Source otherUser = kSaved;
        otherUser.username = "user2";
        Source otherAddress = kSaved;
        otherAddress.address = "http://tv.example:8081";

        // Without a saved account nothing is published, even when a file for the same account
        // exists.
        QTest::newRow("first start") << QByteArray() << false << kSaved << false << 0;
        QTest::newRow("no account, file present") << QByteArray() << true << kSaved << false << 0;
        QTest::newRow("account, no file") << saved << false << kSaved << true << 0;
        // A matching file yields its three entries; renaming the account or changing its type does
        // not stop the match.
        QTest::newRow("account, matching file") << saved << true << kSaved << true << 3;
        QTest::newRow("same account under another name and type") << saved << true << renamed << true << 3;
        // A change in any one of password, user name or address keeps the account but drops the
        // file's entries.
        QTest::newRow("password differs") << saved << true << otherPassword << true << 0;
        QTest::newRow("user name differs") << saved << true << otherUser << true << 0;
        QTest::newRow("address differs") << saved << true << otherAddress << true << 0;
        // An item that parses as JSON but not as an account, and one that is not JSON at all, both
        // count as no account, so the matching file is not loaded either.
        QTest::newRow("account item is not an account") << QByteArray("{\"name\":1}") << true << kSaved << false << 0;
        QTest::newRow("account item is not json") << QByteArray("\x01\x02") << true << kSaved << false << 0;
    }
    void outcomes()
    {
        QFETCH(QByteArray, savedAccount);
        QFETCH(bool, writeFile);
        QFETCH(Source, fileAccount);
        QFETCH(bool, expectSource);
        QFETCH(int, expectItems);

        QTemporaryDir dir;
        MemoryCredentialStore store;
        // An empty column means the store has no source item at all, not an item with empty
        // content.
        if (!savedAccount.isEmpty())
            store.items.insert("source", savedAccount);
        if (writeFile)
            writeLibrary(store, dir.path(), fileAccount, entries(3));

        // Construction alone performs the whole start-up; nothing else is called before the
        // checks.
        PlayerState state(settingsFor(dir), store);
        QCOMPARE(state.hasSource(), expectSource);
        if (expectSource) {
            // The saved account is published as saved, whatever the file's copy says.
            QCOMPARE(state.source()->name, kSaved.name);
            QCOMPARE(state.source()->type, kSaved.type);
        }
        QCOMPARE(state.items().size(), expectItems);
        QCOMPARE(state.itemsModel()->rowCount(), expectItems);
        // needsInitialImport is expected to be true exactly when no items were loaded.
        QCOMPARE(state.needsInitialImport(), expectItems == 0);
        QCOMPARE(state.message(), QString());
        QVERIFY(!state.busy());
        QVERIFY(state.managedAccounts().isEmpty());
        // The device identifier must be 64 lowercase hexadecimal characters in every row,
        // including first start with an empty store.
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(state.device()).hasMatch());
        // Start-up never deletes or rewrites what it found.
        QCOMPARE(QFile::exists(QDir(dir.path()).filePath("talvo-library-v1.json")), writeFile);
        // Comparing with the seeded bytes also covers the empty rows: value() of an absent key is
        // an empty array, so start-up must not have created the item.
        QCOMPARE(store.items.value("source"), savedAccount);
    }

    // Damage cases by number; each is applied after a valid two-entry library for kSaved has been
    // written.
    void brokenFilesLoadNothingAndStayOnDisk_data()
    {
        QTest::addColumn<int>("damage");
        QTest::newRow("last byte changed") << 0;
        QTest::newRow("cut short") << 1;
        QTest::newRow("shorter than a sealed box") << 2;
        QTest::newRow("key of the wrong length") << 3;
        QTest::newRow("key missing") << 4;
        QTest::newRow("sealed text that is not a library") << 5;
    }
    void brokenFilesLoadNothingAndStayOnDisk()
    {
        QFETCH(int, damage);
        QTemporaryDir dir;
        MemoryCredentialStore store;
        store.items.insert("source", writeJson(kSaved));
        writeLibrary(store, dir.path(), kSaved, entries(2));
        const QString path = QDir(dir.path()).filePath("talvo-library-v1.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Cases 0 to 2 change the file bytes, 3 and 4 change only the stored cache key, and 5
        // swaps in a correctly sealed text that is not a library.
        switch (damage) {
        case 0:
            // The last byte of a sealed box belongs to its tag, so flipping its lowest bit must
            // make opening fail.
            bytes[bytes.size() - 1] = char(bytes.back() ^ 0x01);
            break;
        case 1:
            bytes.chop(5);
            break;
        case 2:
            // Twenty bytes is below the 28 bytes of nonce and tag that even an empty plaintext
            // seals to.
            bytes = bytes.left(20);
            break;
        case 3:
            // A 16-byte key replaces the 32-byte key the file was sealed with.
            store.items.insert("catalogue-cache-key", QByteArray(16, 'k'));
            break;
        case 4:
            store.items.remove("catalogue-cache-key");
            break;
        case 5:
            bytes = Vault(store, dir.path()).encryptCache("{\"items\":[]}");
            break;
        }
        // In cases 3 and 4 the unchanged bytes are written back, so the later comparison checks
        // the file exactly as it stood before start-up.
        file.resize(0);
        file.write(bytes);
        file.close();

        // The account item is untouched by the damage, so the source still loads; only the library
        // is dropped, with no message shown.
        PlayerState state(settingsFor(dir), store);
        QVERIFY(state.hasSource());
        QVERIFY(state.items().isEmpty());
        QVERIFY(state.needsInitialImport());
        QCOMPARE(state.message(), QString());
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        // Start-up neither deletes nor rewrites the broken file.
        QCOMPARE(after.readAll(), bytes);
    }

    // With nothing saved, start-up must not create a cache key or any other store item.
    void firstStartMakesNoKey()
    {
        QTemporaryDir dir;
        MemoryCredentialStore store;
        PlayerState state(settingsFor(dir), store);
        QVERIFY(store.items.isEmpty());
    }

    void absentKeyringLoadsNothing()
    {
        QTemporaryDir dir;
        MemoryCredentialStore store;
        store.items.insert("source", writeJson(kSaved));
        writeLibrary(store, dir.path(), kSaved, entries(2));
        // With finds and adds both refused, even the saved account cannot be read, so neither the
        // source nor the library is published.
        store.refuseFind = true;
        store.refuseAdd = true;
        PlayerState state(settingsFor(dir), store);
        QVERIFY(!state.hasSource());
        QVERIFY(state.items().isEmpty());
    }

    // Two PlayerState objects over the same folder and store, the second built while the first
    // still exists, must report the same device.
    void deviceIsStableAcrossStarts()
    {
        QTemporaryDir dir;
        MemoryCredentialStore store;
        PlayerState first(settingsFor(dir), store);
        PlayerState second(settingsFor(dir), store);
        QCOMPARE(first.device(), second.device());
    }

    // The first keyring and vault live only in the inner block and are destroyed before the
    // restart, so the second start sees only what reached the Secret Service and the disk.
    void restartOverTheRealKeyring()
    {
        QTemporaryDir dir;
        // A fresh UUID in the service name keeps this run's keyring items apart from those of
        // other runs.
        const QString service = "app.talvo.player.test." + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            SecretServiceStore keyring(service);
            Vault vault(keyring, dir.path());
            vault.writeLibrary(writeJson(LibrarySnapshot{kSaved, entries(5)}));
            vault.save("source", writeJson(kSaved));
        }
        SecretServiceStore keyring(service);
        Settings settings = settingsFor(dir);
        // PlayerState must use the same service name the keyring was opened with to find the saved
        // items.
        settings.keychainService = service;
        PlayerState state(settings, keyring);
        QVERIFY(state.hasSource());
        QCOMPARE(state.items(), entries(5));
        QVERIFY(!state.needsInitialImport());
    }
};

// QTEST_GUILESS_MAIN runs the slots without a GUI application, and the moc include provides the
// meta-object code for the Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(StartupTest)
#include "test_startup.moc"

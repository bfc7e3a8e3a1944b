// SPDX-License-Identifier: GPL-3.0-or-later
// Import, sync and the portal lookup against the sample service on 127.0.0.1.
#include "catalogue/transport.h"
#include "model/json.h"
#include "sample_service.h"
#include "state/player_state.h"
#include "storage/secret_service_store.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace talvo;
using sample::Fault;
using sample::PortalAccount;
using sample::SampleService;

namespace {

const QString kGeneric = QStringLiteral("Operation Could Not Be Completed. Check Your Connection And Retry.");

const char *kPlaylist = "#EXTM3U\n"
                        "#EXTINF:-1 tvg-logo=\"http://img/a.png\" group-title=\"News\",News One\n"
                        "{{base}}/streams/news.ts\n"
                        "#EXTINF:-1 group-title=\"Movies\",A Film\n"
                        "{{base}}/films/film.mp4\n";

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test runs against one sample service that stays up for the whole run, with a fresh cache
// folder and a fresh in-memory store per test.
class ImportTest : public QObject
{
    Q_OBJECT

    SampleService m_service;
    QString m_base;
    // Both are recreated in init, so every test starts with an empty cache folder and no saved
    // account or key.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MemoryCredentialStore> m_store;

    // The portal token here equals the one given to the sample service, so lookups are authorised
    // and the Authorization header check in lookup can match "Bearer portal-token".
    Settings settings() const
    {
        return Settings{"test", QUrl(QString::fromStdString(m_service.portalBase())), "portal-token",
                        m_dir->path()};
    }
    Source m3u() const { return Source{"Playlist", "m3u", m_base + "/list.m3u", "", ""}; }
    // The password holds "+" and "&", which a query string would misread unless percent-encoded.
    // xtreamImportSendsTheSevenRequests checks that the service decodes it back exactly.
    Source xtream() const { return Source{"Provider", "xtream", m_base, "user", "p+ss&word"}; }
    // Spells the library file name out instead of using Vault's constant, so a change to that name
    // fails these tests.
    QString libraryPath() const { return QDir(m_dir->path()).filePath("talvo-library-v1.json"); }
    int requestsTo(const std::string &path) const
    {
        int count = 0;
        for (const auto &request : m_service.requests())
            count += request.path == path;
        return count;
    }

private slots:
    void initTestCase()
    {
        m_service.start();
        m_base = QString::fromStdString(m_service.baseUrl());
        m_service.setPlaylist("/list.m3u", kPlaylist);
        m_service.setXtreamAccount("user", "p+ss&word");
        sample::GenerateOptions options;
        options.entries = 300;
        m_service.setCatalogue(sample::generateCatalogue(options));
        m_service.setPortalToken("portal-token");
    }

    // Clearing the recorded requests is what lets tests count requests from zero, for example the
    // single request expected in overlappingOperationsAreRefused.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<MemoryCredentialStore>();
        m_service.clearFaults();
        m_service.clearRequests();
    }

    // Records signals in the order they fire during one playlist import, then builds a second
    // state over the same store and folder to check that the library comes back without any
    // network request.
    void importPublishesInOrderAndSurvivesARestart()
    {
        PlayerState state(settings(), *m_store);
        QStringList order;
        connect(&state, &PlayerState::sourceChanged, this, [&] { order << "source"; });
        connect(state.itemsModel(), &QAbstractItemModel::modelReset, this, [&] { order << "items"; });
        connect(&state, &PlayerState::messageChanged, this, [&] { order << state.message(); });
        QSignalSpy busy(&state, &PlayerState::busyChanged);

        QCoro::waitFor(state.importSource(m3u()));

        // The busy message comes first, then the source, then the items model reset, then the
        // success message. The two busyChanged signals are the switch on and the switch off.
        QCOMPARE(order, (QStringList{"Importing Library…", "source", "items", "Library Synced."}));
        QCOMPARE(busy.count(), 2);
        QVERIFY(!state.busy());
        QCOMPARE(state.source()->address, m3u().address);
        QCOMPARE(state.items().size(), 2);
        QCOMPARE(state.items().at(0).name, QString("News One"));
        QVERIFY(!state.needsInitialImport());

        // The account item holds the account; the file holds no plaintext of the catalogue.
        RecordReader reader;
        // The in-memory store keeps the account under the key "source", in the format RecordReader
        // reads.
        QCOMPARE(reader.readSource(m_store->items.value("source"))->address, m3u().address);
        // "News One" is an entry name from the playlist. It must not appear in plain text in the
        // library file.
        QVERIFY(!fileBytes(libraryPath()).contains("News One"));

        const auto requestsBefore = m_service.requests().size();
        PlayerState restarted(settings(), *m_store);
        QCOMPARE(restarted.items(), state.items());
        QVERIFY(!restarted.needsInitialImport());
        // An unchanged request count shows the restart loaded the library from the cache folder
        // and the keyring item alone.
        QCOMPARE(m_service.requests().size(), requestsBefore);
    }

    // Every Xtream import sends the account check, then the category and stream lists for live,
    // films and series, in this fixed order.
    void xtreamImportSendsTheSevenRequests()
    {
        PlayerState state(settings(), *m_store);
        QCoro::waitFor(state.importSource(xtream()));
        QCOMPARE(state.message(), QString("Library Synced."));
        QVERIFY(state.items().size() > 250); // 300 generated entries; a few may lack ids on purpose

        QStringList actions;
        for (const auto &request : m_service.requests()) {
            // Every request, the check included, carries the password decoded exactly as set.
            QCOMPARE(request.queryValue("password").value_or(""), std::string("p+ss&word"));
            // Only the account check has no action parameter, so it is labelled "(check)" here.
            actions << QString::fromStdString(request.queryValue("action").value_or("(check)"));
        }
        QCOMPARE(actions, (QStringList{"(check)", "get_live_categories", "get_live_streams", "get_vod_categories",
                                       "get_vod_streams", "get_series_categories", "get_series"}));
    }

    // Each row injects one fault into a second import that follows a successful one. The "inactive
    // account" row answers the check with status 200 and a user_info whose status is "Expired".
    void failedSyncKeepsEverything_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("500 on the films") << "get_vod_streams" << 500
                                          << "Service Returned HTTP 500 Or Exceeded The Catalogue Limit.";
        QTest::newRow("401 on the account check") << "" << 401 << kGeneric;
        QTest::newRow("403 on the series") << "get_series" << 403 << kGeneric;
        QTest::newRow("inactive account") << "" << 200 << "Provider Account Is Not Active.";
    }
    void failedSyncKeepsEverything()
    {
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QString, sentence);
        PlayerState state(settings(), *m_store);
        QCoro::waitFor(state.importSource(xtream()));
        const MediaList before = state.items();
        const QByteArray fileBefore = fileBytes(libraryPath());
        const QByteArray accountBefore = m_store->items.value("source");

        Fault fault;
        fault.status = status;
        // Only the 200 row needs a body, the one that reports the account as expired; the error
        // rows send an empty body.
        fault.body = status == 200 ? R"({"user_info":{"auth":1,"status":"Expired"}})" : "";
        m_service.setActionFault(action.toStdString(), fault);
        Source renamed = xtream();
        renamed.name = "Renamed";
        // The renamed source lets the check below see whether the failed import's source was
        // published.
        QCoro::waitFor(state.importSource(renamed));

        QCOMPARE(state.message(), sentence);
        QVERIFY(!state.busy());
        QCOMPARE(state.source()->name, QString("Provider"));
        QCOMPARE(state.items(), before);
        QCOMPARE(fileBytes(libraryPath()), fileBefore);
        QCOMPARE(m_store->items.value("source"), accountBefore);
    }

    void refusedKeyringSaveLeavesThePreviousLibrary_data()
    {
        QTest::addColumn<bool>("refuseUpdate");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("update refused") << true << "Cannot Update Player Keychain.";
        QTest::newRow("add refused") << false << "Cannot Save Player Credentials In Keychain.";
    }
    // A first playlist import succeeds. Then the keyring refuses either the update of the existing
    // account item or the add of a new one while an Xtream import is saved, and the published
    // state must stay the playlist's.
    void refusedKeyringSaveLeavesThePreviousLibrary()
    {
        QFETCH(bool, refuseUpdate);
        QFETCH(QString, sentence);
        PlayerState state(settings(), *m_store);
        QCoro::waitFor(state.importSource(m3u()));
        const MediaList before = state.items();

        if (refuseUpdate) {
            m_store->refuseUpdate = true;
        } else {
            m_store->items.remove("source"); // the account item must be added, and that is refused
            m_store->refuseAdd = true;
        }
        QCoro::waitFor(state.importSource(xtream()));
        QCOMPARE(state.message(), sentence);
        QCOMPARE(state.source()->type, QString("m3u"));
        QCOMPARE(state.items(), before);

        // The new file was written before the account save failed; the next start sees a file
        // whose account does not match the saved one and leaves the library to be imported again.
        m_store->refuseUpdate = m_store->refuseAdd = false;
        // Both refusals are lifted before the restart, so the empty library comes from the account
        // mismatch, not from a refusing store.
        PlayerState restarted(settings(), *m_store);
        QVERIFY(restarted.items().isEmpty());
        QVERIFY(restarted.needsInitialImport());
    }

    void unwritableCacheFolderShowsTheGenericSentence()
    {
        // A plain file used as the parent of the cache folder makes creating that folder fail.
        QFile blocker(QDir(m_dir->path()).filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Settings blocked = settings();
        blocked.cacheDir = blocker.fileName() + "/cache";
        PlayerState state(blocked, *m_store);
        QCoro::waitFor(state.importSource(m3u()));
        QCOMPARE(state.message(), kGeneric);
        // The failure happens before anything is saved: no source is published and no account item
        // reaches the store.
        QVERIFY(!state.hasSource());
        QVERIFY(!m_store->items.contains("source"));
    }

    // Delays the playlist by 400 ms so the first import is still running while a second import and
    // a lookup are tried.
    void overlappingOperationsAreRefused()
    {
        PlayerState state(settings(), *m_store);
        Fault slow;
        slow.delay = std::chrono::milliseconds(400);
        m_service.setFault("/list.m3u", slow);

        auto first = state.importSource(m3u());
        // The first task has not been awaited, yet it has already set busy and its message, so it
        // has started running.
        QVERIFY(state.busy());
        QCOMPARE(state.message(), QString("Importing Library…"));
        QSignalSpy messages(&state, &PlayerState::messageChanged);
        QCoro::waitFor(state.importSource(xtream()));
        QCoro::waitFor(state.findMediaAccounts("code", "ABC"));
        QVERIFY(state.busy());
        // The refused operations return without changing the message and without emitting
        // messageChanged.
        QCOMPARE(messages.count(), 0);
        QCoro::waitFor(std::move(first));

        QCOMPARE(state.message(), QString("Library Synced."));
        QCOMPARE(state.source()->type, QString("m3u"));
        QCOMPARE(m_service.requests().size(), size_t(1)); // the playlist, and nothing else
    }

    // Each row gives the mode and the code the user typed, then the code that must be sent, the
    // portal's status and reply, the number of accounts expected and the sentence shown.
    void lookup_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("sentCode"); // null: nothing may be sent
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("accounts");
        QTest::addColumn<QString>("sentence");

        const QString dns = "http://127.0.0.1:9/";
        auto account = [&](int id) {
            PortalAccount a;
            a.idJson = std::to_string(id);
            a.dnsBase = dns.toStdString();
            a.userName = "u" + std::to_string(id);
            a.userPass = "p";
            return a;
        };
        const QByteArray one = QByteArray::fromStdString(sample::portalAccountsJson({account(1)}));
        const QByteArray three =
            QByteArray::fromStdString(sample::portalAccountsJson({account(1), account(2), account(3)}));
        const QByteArray none = R"({"accounts":[]})";

        // Whitespace is stripped from both ends of the code; the space inside it is kept.
        QTest::newRow("one account, code trimmed")
            << "code" << "  AB CD \n" << "AB CD" << 200 << one << 1 << "Account found. Connecting your library…";
        QTest::newRow("three accounts")
            << "code" << "THREE" << "THREE" << 200 << three << 3 << "Choose the account you want to connect.";
        QTest::newRow("none assigned")
            << "code" << "NONE" << "NONE" << 200 << none << 0
            << "No active account is assigned. Ask your administrator to add one under Activation Codes or Device "
               "ID To Login.";
        // The portal's error text is shown as it arrived, including its surrounding spaces.
        QTest::newRow("portal error text shown verbatim")
            << "code" << "BAD" << "BAD" << 403 << QByteArray(R"({"error":"  Code expired, ask again. "})") << 0
            << "  Code expired, ask again. ";
        QTest::newRow("refusal without text") << "code" << "DENY" << "DENY" << 401 << QByteArray("{}") << 0
                                              << kGeneric;
        QTest::newRow("unsupported account")
            << "code" << "M3U" << "M3U" << 200 << QByteArray(R"({"accounts":[{"id":1,"user_type":"m3u"}]})") << 0
            << "This account is not supported. Ask your administrator for M3U or Xtream access.";
        // In device mode the reply is keyed by the device id. The empty code is still a non-null
        // string, so a request is expected and its code field must be empty.
        QTest::newRow("device mode still sends the code") << "device" << "" << "" << 200 << one << 1
                                                           << "Account found. Connecting your library…";
        // The mode must be exactly "code" or "device": a capital letter, a leading space or an
        // empty mode is rejected before any request is sent.
        QTest::newRow("mode in capitals") << "Code" << "X" << QString() << 0 << QByteArray() << 0
                                          << "Choose Activation Code or Device.";
        QTest::newRow("mode with a space") << " code" << "X" << QString() << 0 << QByteArray() << 0
                                           << "Choose Activation Code or Device.";
        QTest::newRow("empty mode") << "" << "X" << QString() << 0 << QByteArray() << 0
                                    << "Choose Activation Code or Device.";
    }
    void lookup()
    {
        QFETCH(QString, mode);
        QFETCH(QString, code);
        QFETCH(QString, sentCode);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(int, accounts);
        QFETCH(QString, sentence);

        PlayerState state(settings(), *m_store);
        // The sample service picks its reply by this key: the device id in device mode, otherwise
        // the code that must be sent.
        const QString key = mode == "device" ? state.device() : sentCode;
        if (!sentCode.isNull())
            m_service.setPortalReply(key.toStdString(), status, reply.toStdString());
        // Accounts from an earlier lookup are cleared whatever happens next.
        state.setManagedAccounts({ManagedMediaAccount{"old", Source{}}});

        QCoro::waitFor(state.findMediaAccounts(mode, code));
        QCOMPARE(state.message(), sentence);
        QCOMPARE(state.managedAccounts().size(), accounts);
        QVERIFY(!state.busy());
        QVERIFY(!state.hasSource());

        const auto requests = m_service.requests();
        if (sentCode.isNull()) {
            QVERIFY(requests.empty());
            return;
        }
        QCOMPARE(requests.size(), size_t(1));
        const auto &request = requests.front();
        QCOMPARE(request.method, std::string("POST"));
        QCOMPARE(request.path, std::string("/api-player/v1/media-accounts"));
        QCOMPARE(request.header("Authorization").value_or(""), std::string("Bearer portal-token"));
        QCOMPARE(request.header("Content-Type").value_or(""), std::string("application/json"));
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        // QJsonObject lists its keys sorted, so this checks that the body has exactly these three
        // fields.
        QCOMPARE(body.keys(), (QStringList{"code", "device_id", "mode"}));
        QCOMPARE(body.value("mode").toString(), mode);
        QCOMPARE(body.value("code").toString(), sentCode);
        QCOMPARE(body.value("device_id").toString(), state.device());
    }

    // A successful lookup only fills the account list. A "playlist" account shows up as type "m3u"
    // with a name built from its id, while the imported library and its source stay as they were.
    void lookupDoesNotTouchTheLibrary()
    {
        PlayerState state(settings(), *m_store);
        QCoro::waitFor(state.importSource(m3u()));
        const MediaList before = state.items();
        m_service.setPortalReply("ONE", 200,
                                 sample::portalAccountsJson({PortalAccount{"7", "playlist", "http://h/", "", ""}}));
        QCoro::waitFor(state.findMediaAccounts("code", "ONE"));
        QCOMPARE(state.managedAccounts().size(), 1);
        QCOMPARE(state.managedAccounts().at(0).source.name, QString("Talvo account 7"));
        QCOMPARE(state.managedAccounts().at(0).source.type, QString("m3u"));
        QCOMPARE(state.items(), before);
        QCOMPARE(state.source()->type, QString("m3u"));
        QVERIFY(!state.needsInitialImport());
    }

    // Uses the real keyring under a unique service name. The inner scope destroys the first store
    // and state before a new pair reads the account back, password included, with no request to
    // the service.
    void importOverTheRealKeyring()
    {
        const QString service = "app.talvo.player.test." + QUuid::createUuid().toString(QUuid::WithoutBraces);
        Settings keyringSettings = settings();
        keyringSettings.keychainService = service;
        {
            SecretServiceStore keyring(service);
            PlayerState state(keyringSettings, keyring);
            QCoro::waitFor(state.importSource(xtream()));
            QCOMPARE(state.message(), QString("Library Synced."));
        }
        m_service.clearRequests();
        SecretServiceStore keyring(service);
        PlayerState restarted(keyringSettings, keyring);
        QCOMPARE(restarted.source()->password, xtream().password);
        QVERIFY(restarted.items().size() > 250);
        QVERIFY(m_service.requests().empty());
    }
};

// Runs the tests without a GUI, under a QCoreApplication.
QTEST_GUILESS_MAIN(ImportTest)
#include "test_import.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Every way a service can fail, at every kind of request: the account check, a catalogue
// action, the playlist and the portal lookup. Each failure ends the operation with its one
// sentence, leaves the library file, the account item and the published library exactly as they
// were, and leaves the state idle again.
#include "catalogue/transport.h"
#include "sample_service.h"
#include "state/player_state.h"
#include "storage/secret_service_store.h"
#include "storage/vault.h"

#include <QCoroTask>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace talvo;
using sample::Fault;
using sample::PortalAccount;
using sample::SampleService;
using namespace std::chrono_literals;

namespace {

// Expected sentence for 401 and 403 at every target, and for a body that is not JSON or not UTF-8
// everywhere but the playlist, which has its own sentences.
const QString kGeneric = QStringLiteral("Operation Could Not Be Completed. Check Your Connection And Retry.");
// Expected sentence for the three transport failures: a refused connection, a body cut off
// partway, and a transfer that exceeds the timeout.
const QString kUnreachable = QStringLiteral("Cannot Reach The Service. Check Your Connection.");
// The portal lookup's path on the sample service: the portal base set in the settings below plus
// "media-accounts". The portal rows aim their fault at it with setFault.
const char *kPortalPath = "/api-player/v1/media-accounts";
const char *kPlaylist = "#EXTM3U\n"
                        "#EXTINF:-1 group-title=\"News\",News One\n"
                        "{{base}}/streams/news.ts\n";

// The "128 MiB + 1" row passes 200: the reply's status is fine and only its body is over the
// limit, so the sentence still names HTTP 200.
QString statusSentence(int status)
{
    return QStringLiteral("Service Returned HTTP %1 Or Exceeded The Catalogue Limit.").arg(status);
}

// Returns an empty array when the file cannot be opened. The earlier snapshot is checked to be
// non-empty, so a deleted library file also fails the comparison.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A loopback address where nothing listens.
QString closedBase()
{
    // Binds a free port that the system picks, then closes it, so a later connection to that port
    // is refused rather than answered.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

} // namespace

class FaultsTest : public QObject
{
    Q_OBJECT

    SampleService m_service;
    QString m_base;
    // A fresh keyring service name per run keeps these items apart from any other run's items in
    // the real keyring.
    QString m_keyringService = "app.talvo.player.faults." + QUuid::createUuid().toString(QUuid::WithoutBraces);

private slots:
    void initTestCase()
    {
        m_service.start();
        m_base = QString::fromStdString(m_service.baseUrl());
        m_service.setXtreamAccount("user", "pw");
        sample::GenerateOptions options;
        options.entries = 60;
        m_service.setCatalogue(sample::generateCatalogue(options));
        m_service.setPlaylist("/list.m3u", kPlaylist);
        m_service.setPortalToken("token");
        // The portal reply is stored under the code "FAULT", the code the portal rows look up.
        // Without a fault, that lookup would return this one account.
        m_service.setPortalReply("FAULT", 200,
                                 sample::portalAccountsJson({PortalAccount{"1", "xui", "http://h.example/", "u", "p"}}));
    }

    // Runs after every row. It restores the 35 s transfer timeout that the time-out row lowers and
    // removes the injected fault, so the next row's baseline import succeeds.
    void cleanup()
    {
        Transport::setTransferTimeout(35s);
        m_service.clearFaults();
    }

    // Crosses every fault with the four targets. There are ten faults and one impossible pairing
    // (refused at a catalogue action), which gives 39 rows, each named like "check, 404".
    void failureKeepsEverything_data()
    {
        QTest::addColumn<QString>("target"); // "check", "action", "playlist" or "portal"
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("sentence");

        struct Row
        {
            const char *fault;
            QString check, action, playlist, portal; // null: the fault cannot be aimed there
        };
        // A body one byte over the catalogue limit arrives with status 200, hence this sentence.
        const QString big = statusSentence(200);
        const QList<Row> rows{
            // A refused connection can only happen at the first request of an import.
            {"refused", kUnreachable, QString(), kUnreachable, kUnreachable},
            {"dropped mid-body", kUnreachable, kUnreachable, kUnreachable, kUnreachable},
            {"time-out", kUnreachable, kUnreachable, kUnreachable, kUnreachable},
            {"401", kGeneric, kGeneric, kGeneric, kGeneric},
            {"403", kGeneric, kGeneric, kGeneric, kGeneric},
            {"404", statusSentence(404), statusSentence(404), statusSentence(404), statusSentence(404)},
            {"500", statusSentence(500), statusSentence(500), statusSentence(500), statusSentence(500)},
            {"128 MiB + 1", big, big, big, big},
            {"not JSON", kGeneric, kGeneric, "This Address Did Not Return M3U.", kGeneric},
            {"invalid UTF-8", kGeneric, kGeneric, "Playlist Is Not UTF-8.", kGeneric},
        };
        for (const Row &row : rows) {
            const std::pair<const char *, QString> targets[] = {
                {"check", row.check}, {"action", row.action}, {"playlist", row.playlist}, {"portal", row.portal}};
            for (const auto &[target, sentence] : targets) {
                // A null sentence marks a pairing that cannot happen, so no row is added for it.
                if (!sentence.isNull())
                    QTest::addRow("%s, %s", target, row.fault) << target << row.fault << sentence;
            }
        }
    }
    // Imports a working Xtream account and snapshots the items, the library file and both keyring
    // items. It then injects one fault, retries, and checks that only the message changed.
    void failureKeepsEverything()
    {
        QFETCH(QString, target);
        QFETCH(QString, fault);
        QFETCH(QString, sentence);

        QTemporaryDir cache;
        SecretServiceStore store(m_keyringService);
        const QString closed = closedBase();
        // For a refused portal lookup, the portal base itself points at the closed port. For the
        // other targets, the closed address goes into the source instead.
        const QString portalBase =
            fault == "refused" && target == "portal" ? closed : QString::fromStdString(m_service.baseUrl());
        const Settings settings{m_keyringService, QUrl(portalBase + "/api-player/v1/"), "token", cache.path()};
        PlayerState state(settings, store);

        // A library to keep.
        const Source connected{"Provider", "xtream", m_base, "user", "pw"};
        // No fault is set yet, because cleanup cleared the last one, so this baseline import must
        // succeed.
        QCoro::waitFor(state.importSource(connected));
        QCOMPARE(state.message(), QString("Library Synced."));
        const MediaList itemsBefore = state.items();
        QVERIFY(!itemsBefore.isEmpty());
        const QString libraryPath = QDir(cache.path()).filePath(Vault::kLibraryFileName);
        const QByteArray fileBefore = fileBytes(libraryPath);
        QVERIFY(!fileBefore.isEmpty());
        const std::optional<QByteArray> accountBefore = store.find(Vault::kSourceItem);
        const std::optional<QByteArray> keyBefore = store.find(Vault::kKeyItem);
        QVERIFY(accountBefore && keyBefore);

        // The "refused" row leaves this empty: its failure comes from the closed address, not from
        // the sample service.
        Fault misbehaviour;
        if (fault == "dropped mid-body") {
            misbehaviour.dropMidBody = true;
        } else if (fault == "time-out") {
            // A 400 ms timeout against a 3 s reply delay makes the transfer abort long before the
            // reply comes.
            Transport::setTransferTimeout(400ms);
            misbehaviour.delay = 3s;
        } else if (fault == "128 MiB + 1") {
            misbehaviour.largeBody = sample::kCatalogueLimit + 1;
        } else if (fault == "not JSON") {
            misbehaviour.notJson = true;
        } else if (fault == "invalid UTF-8") {
            misbehaviour.invalidUtf8 = true;
        } else if (fault != "refused") {
            // The remaining rows are plain HTTP statuses such as "401" or "500".
            misbehaviour.status = fault.toInt();
        }
        if (fault != "refused") {
            // The account check is the Xtream request with no action parameter, so an empty action
            // aims the fault at it.
            if (target == "check")
                m_service.setActionFault("", misbehaviour);
            else if (target == "action")
                m_service.setActionFault("get_vod_streams", misbehaviour);
            else if (target == "playlist")
                m_service.setFault("/list.m3u", misbehaviour);
            else
                m_service.setFault(kPortalPath, misbehaviour);
        }

        if (target == "portal") {
            QCoro::waitFor(state.findMediaAccounts("code", "FAULT"));
            // A failed lookup must leave no accounts to choose from.
            QVERIFY(state.managedAccounts().isEmpty());
        } else {
            const QString base = fault == "refused" ? closed : m_base;
            // The name "Renamed" differs from the kept source's name. If the failed import had
            // published its source anyway, the name comparison below would catch it.
            const Source attempt = target == "playlist" ? Source{"Playlist", "m3u", base + "/list.m3u", "", ""}
                                                        : Source{"Renamed", "xtream", base, "user", "pw"};
            QCoro::waitFor(state.importSource(attempt));
        }

        QCOMPARE(state.message(), sentence);
        QVERIFY(!state.busy());
        QCOMPARE(state.source()->name, connected.name);
        QCOMPARE(state.source()->type, connected.type);
        QCOMPARE(state.items(), itemsBefore);
        // Byte-for-byte equality: a failed operation must not rewrite the file, even with
        // identical content.
        QCOMPARE(fileBytes(libraryPath), fileBefore);
        QCOMPARE(store.find(Vault::kSourceItem), accountBefore);
        QCOMPARE(store.find(Vault::kKeyItem), keyBefore);
    }
};

QTEST_GUILESS_MAIN(FaultsTest)
#include "test_faults.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Whole catalogue loads, episode lists, stream addresses and the portal lookup, through real
// HTTP against the sample service on 127.0.0.1.
#include "catalogue/catalogue.h"
#include "catalogue/outcome.h"
#include "catalogue/transport.h"
#include "sample_service.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace talvo;

namespace {

// Credentials with every character that query encoding can get wrong.
const std::string kUser = "demo+1 &x=y";
const std::string kPassword = "p#ss%20w/rd?";

const std::vector<std::string> kActions{"",
                                        "get_live_categories",
                                        "get_live_streams",
                                        "get_vod_categories",
                                        "get_vod_streams",
                                        "get_series_categories",
                                        "get_series"};

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// The entries a section's reply lists, read independently with QJsonDocument: id, name and image.
QList<QStringList> expectedEntries(const std::string &reply)
{
    QList<QStringList> out;
    for (const QJsonValue value : QJsonDocument::fromJson(QByteArray::fromStdString(reply)).array()) {
        const QJsonObject o = value.toObject();
        const QJsonValue id = o.contains("stream_id") ? o["stream_id"] : o["series_id"];
        const QString idText = id.isString() ? id.toString() : QString::number(id.toInteger());
        const QString image = o.contains("stream_icon") ? o["stream_icon"].toString() : o["cover"].toString();
        out.append({idText, o["name"].isString() ? o["name"].toString() : QStringLiteral("Untitled"), image});
    }
    return out;
}

} // namespace

class CatalogueLoadTest : public QObject
{
    Q_OBJECT

    sample::SampleService m_service;
    QString m_base;
    QTemporaryDir m_dir;

    Source xtreamAccount(const QString &address = QString()) const
    {
        return Source{QStringLiteral("Sample"), QStringLiteral("xtream"), address.isEmpty() ? m_base : address, qs(kUser),
                      qs(kPassword)};
    }

    Source playlistAccount(const QString &path) const
    {
        return Source{QStringLiteral("Playlist"), QStringLiteral("m3u"), m_base + path, QString(), QString()};
    }

    std::vector<std::string> actionsRequested() const
    {
        std::vector<std::string> actions;
        for (const sample::RecordedRequest &r : m_service.requests())
            actions.push_back(r.queryValue("action").value_or(""));
        return actions;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_service.start();
        m_base = qs(m_service.baseUrl());
        m_service.setXtreamAccount(kUser, kPassword);
    }

    void init()
    {
        m_service.clearFaults();
        m_service.clearRequests();
        m_service.setXtreamAccount(kUser, kPassword);
        m_service.setAccountReply(std::nullopt);
        m_service.setPathPrefix("");
        sample::GenerateOptions options;
        options.entries = 400;
        options.seed = 11;
        m_service.setCatalogue(sample::generateCatalogue(options));
    }

    void xtreamLoadEndToEnd()
    {
        sample::GenerateOptions options;
        options.entries = 900;
        options.seed = 5;
        const sample::CatalogueData data = sample::generateCatalogue(options);
        m_service.setCatalogue(data);

        const auto outcome = testing::run(Catalogue(xtreamAccount()).load());
        QCOMPARE(outcome.text(), QStringLiteral("ok"));

        // Seven GETs, one after another, each carrying the account exactly as typed.
        const auto requests = m_service.requests();
        QCOMPARE(actionsRequested(), kActions);
        for (const sample::RecordedRequest &r : requests) {
            QCOMPARE(r.method, std::string("GET"));
            QCOMPARE(r.path, std::string("/player_api.php"));
            QCOMPARE(r.queryValue("username"), std::optional(kUser));
            QCOMPARE(r.queryValue("password"), std::optional(kPassword));
        }

        // Live channels, then films, then series, each in the service's order.
        const MediaList &items = *outcome.value;
        QList<QStringList> expected;
        QStringList kinds;
        for (const auto &[action, kind] : {std::pair{"get_live_streams", "live"}, std::pair{"get_vod_streams", "movie"},
                                           std::pair{"get_series", "series"}}) {
            const QList<QStringList> section = expectedEntries(data.actions.at(action));
            expected += section;
            for (qsizetype i = 0; i < section.size(); ++i)
                kinds << QString::fromLatin1(kind);
        }
        QCOMPARE(items.size(), expected.size());
        int grouped = 0;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const Media &m = items[i];
            QCOMPARE((QStringList{m.id, m.name, m.image}), expected[i]);
            QCOMPARE(m.kind, kinds[i]);
            QVERIFY(!m.url);
            QVERIFY(!m.ext.isEmpty());
            grouped += m.group != u"Other";
        }
        QVERIFY(grouped > items.size() * 9 / 10); // category ids sent as numbers and texts still match
    }

    void xtreamServiceUnderAPrefix()
    {
        m_service.setPathPrefix("/panel");
        const auto outcome = testing::run(Catalogue(xtreamAccount(m_base + "/panel/get.php?username=a&password=b")).load());
        QCOMPARE(outcome.text(), QStringLiteral("ok"));
        QCOMPARE(m_service.requests().front().path, std::string("/panel/player_api.php"));
    }

    void xtreamFailures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("requests");
        QTest::newRow("auth 0") << "auth 0" << "! Provider Account Is Not Active." << 1;
        QTest::newRow("status expired") << "expired" << "! Provider Account Is Not Active." << 1;
        QTest::newRow("wrong password") << "wrong password" << "! Provider Account Is Not Active." << 1;
        QTest::newRow("account reply not JSON") << "account html" << "json error" << 1;
        QTest::newRow("film list an object") << "vod object" << "! Invalid Provider Catalogue." << 5;
        QTest::newRow("series categories not JSON") << "series categories html" << "json error" << 6;
        QTest::newRow("film list refused") << "vod 401" << "access denied" << 5;
        QTest::newRow("live list missing") << "live 404" << "! Service Returned HTTP 404 Or Exceeded The Catalogue Limit." << 3;
        QTest::newRow("live list cut short") << "live drop" << "! Cannot Reach The Service. Check Your Connection." << 3;
        QTest::newRow("address without scheme") << "bad address" << "! Enter A Complete HTTP Or HTTPS Address." << 0;
    }
    void xtreamFailures()
    {
        QFETCH(QString, setup);
        QFETCH(int, requests);
        Source account = xtreamAccount();
        if (setup == u"auth 0")
            m_service.setXtreamAccount(kUser, kPassword, "0");
        else if (setup == u"expired")
            m_service.setXtreamAccount(kUser, kPassword, "1", "\"Expired\"");
        else if (setup == u"wrong password")
            account.password = QStringLiteral("nope");
        else if (setup == u"account html")
            m_service.setActionFault("", sample::Fault{.notJson = true});
        else if (setup == u"vod object")
            m_service.setActionReply("get_vod_streams", "{}");
        else if (setup == u"series categories html")
            m_service.setActionFault("get_series_categories", sample::Fault{.notJson = true});
        else if (setup == u"vod 401")
            m_service.setActionFault("get_vod_streams", sample::Fault{.status = 401});
        else if (setup == u"live 404")
            m_service.setActionFault("get_live_streams", sample::Fault{.status = 404});
        else if (setup == u"live drop")
            m_service.setActionFault("get_live_streams", sample::Fault{.dropMidBody = true});
        else if (setup == u"bad address")
            account.address = QStringLiteral("127.0.0.1:1");
        QTEST(testing::run(Catalogue(account).load()).text(), "expected");
        QCOMPARE(int(m_service.requests().size()), requests);
    }

    void brokenCategoriesLeaveEntriesInOther()
    {
        m_service.setActionReply("get_live_categories", "\"no categories\"");
        const auto outcome = testing::run(Catalogue(xtreamAccount()).load());
        QCOMPARE(outcome.text(), QStringLiteral("ok"));
        int live = 0;
        for (const Media &m : *outcome.value) {
            if (m.kind == u"live") {
                ++live;
                QCOMPARE(m.group, QStringLiteral("Other"));
            }
        }
        QVERIFY(live > 0);
    }

    void emptyCatalogue()
    {
        for (const char *action : {"get_live_streams", "get_vod_streams", "get_series"})
            m_service.setActionReply(action, "[]");
        const auto outcome = testing::run(Catalogue(xtreamAccount()).load());
        QCOMPARE(outcome.text(), QStringLiteral("ok"));
        QVERIFY(outcome.value->isEmpty());
    }

    void playlistLoadEndToEnd()
    {
        sample::GenerateOptions options;
        options.entries = 600;
        options.seed = 9;
        options.username = kUser;
        options.password = kPassword;
        const sample::CatalogueData data = sample::generateCatalogue(options);
        m_service.setPlaylist("/get.m3u", data.playlist);

        const auto outcome = testing::run(Catalogue(playlistAccount(QStringLiteral("/get.m3u"))).load());
        QCOMPARE(outcome.text(), QStringLiteral("ok"));
        const MediaList &items = *outcome.value;
        qsizetype extinf = 0;
        for (qsizetype at = 0; (at = QByteArray::fromStdString(data.playlist).indexOf("#EXTINF:", at)) >= 0; ++at)
            ++extinf;
        QCOMPARE(items.size(), extinf);
        QCOMPARE(items.front().id, QStringLiteral("m3u-0"));
        QCOMPARE(items.back().id, QStringLiteral("m3u-%1").arg(extinf - 1));
        // Every entry plays from the service, and the stream address given is the one played.
        for (const Media &m : items) {
            QVERIFY(m.url && m.url->startsWith(m_base + u'/'));
            QCOMPARE(Catalogue(playlistAccount(QStringLiteral("/get.m3u"))).stream(m).toString(QUrl::FullyEncoded), *m.url);
        }
        const auto requests = m_service.requests();
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].method, std::string("GET"));
        QVERIFY(!requests[0].header("Authorization"));
    }

    // Relative lines resolve against the address as typed, not where a redirect led.
    void playlistBehindARedirect()
    {
        m_service.setReply("/old/list.m3u", sample::Reply{302, "", "text/plain", {{"Location", "/new/list.m3u"}}});
        m_service.setPlaylist("/new/list.m3u", "#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nchannel1.ts\n");
        const auto outcome = testing::run(Catalogue(playlistAccount(QStringLiteral("/old/list.m3u"))).load());
        QCOMPARE(outcome.text(), QStringLiteral("ok"));
        QCOMPARE(outcome.value->size(), 1);
        QCOMPARE(*outcome.value->front().url, m_base + QStringLiteral("/old/channel1.ts"));
    }

    // The body is checked and decoded as UTF-8: a leading byte order mark is not text.
    void playlistWithByteOrderMark()
    {
        m_service.setPlaylist("/bom.m3u", "\xEF\xBB\xBF#EXTM3U\n#EXTINF:-1,Caf\xC3\xA9\n{{base}}/one.ts\n");
        const auto outcome = testing::run(Catalogue(playlistAccount(QStringLiteral("/bom.m3u"))).load());
        QCOMPARE(outcome.text(), QStringLiteral("ok"));
        QCOMPARE(outcome.value->size(), 1);
        QCOMPARE(outcome.value->front().name, QStringLiteral("Café"));
    }

    void playlistFailures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not UTF-8") << "invalid utf8" << "! Playlist Is Not UTF-8.";
        QTest::newRow("an HTML page") << "html" << "! This Address Did Not Return M3U.";
        QTest::newRow("missing") << "404" << "! Service Returned HTTP 404 Or Exceeded The Catalogue Limit.";
        QTest::newRow("refused") << "403" << "access denied";
        QTest::newRow("headers needed") << "headers"
                                        << "! This Playlist Requires HTTP Headers. Use The Existing Orvik Mobile Player "
                                           "For This Source.";
        QTest::newRow("nothing playable") << "empty" << "! No Playable Media Found.";
    }
    void playlistFailures()
    {
        QFETCH(QString, setup);
        m_service.setPlaylist("/list.m3u", "#EXTM3U\n#EXTINF:-1,One\n{{base}}/one.ts\n");
        if (setup == u"invalid utf8")
            m_service.setFault("/list.m3u", sample::Fault{.invalidUtf8 = true});
        else if (setup == u"html")
            m_service.setFault("/list.m3u", sample::Fault{.notJson = true});
        else if (setup == u"404" || setup == u"403")
            m_service.setFault("/list.m3u", sample::Fault{.status = setup.toInt()});
        else if (setup == u"headers")
            m_service.setPlaylist("/list.m3u", "#EXTM3U\n#EXTINF:-1,One\n{{base}}/one.ts|User-Agent=VLC\n");
        else if (setup == u"empty")
            m_service.setPlaylist("/list.m3u", "#EXTM3U\n# nothing here\n");
        QTEST(testing::run(Catalogue(playlistAccount(QStringLiteral("/list.m3u"))).load()).text(), "expected");
    }

    void episodesEndToEnd()
    {
        m_service.setSeriesInfo("4711", "{\"info\":{\"name\":\"Show\"},\"episodes\":{\"10\":[{\"id\":\"1001\",\"title\":\"Ten\"}],"
                                        "\"2\":[{\"id\":202,\"title\":\"Two B\",\"container_extension\":\"mkv\"},{\"id\":201}],"
                                        "\"1\":[{\"id\":\"101\",\"title\":\"Pilot\"}]}}");
        const Media series{QStringLiteral("4711"), QStringLiteral("Show"), QStringLiteral("series"), QStringLiteral("Drama"),
                           QStringLiteral("http://img/show.jpg"), std::nullopt, QStringLiteral("mp4"), std::nullopt};
        const auto outcome = testing::run(Catalogue(xtreamAccount()).episodes(series));
        QCOMPARE(outcome.text(), QStringLiteral("ok"));
        QStringList seen;
        for (const Media &m : *outcome.value) {
            seen << m.id + u':' + m.name + u':' + m.group + u':' + m.ext;
            QCOMPARE(m.kind, QStringLiteral("episode"));
            QCOMPARE(m.image, series.image);
        }
        QCOMPARE(seen, (QStringList{"101:Pilot:Season 1:mp4", "202:Two B:Season 2:mkv", "201:Episode:Season 2:mp4",
                                    "1001:Ten:Season 10:mp4"}));

        const auto requests = m_service.requests();
        QCOMPARE(requests.size(), size_t(1));
        QVERIFY(requests[0].rawQuery.ends_with("&action=get_series_info&series_id=4711"));
        QCOMPARE(requests[0].queryValue("password"), std::optional(kPassword));
    }

    void episodesWithoutStructure()
    {
        m_service.setSeriesInfo("1", "{\"episodes\":[]}");
        const Media series{QStringLiteral("1"), QStringLiteral("S"), QStringLiteral("series"), QString(), QString(),
                           std::nullopt, QStringLiteral("mp4"), std::nullopt};
        QCOMPARE(testing::run(Catalogue(xtreamAccount()).episodes(series)).text(),
                 QStringLiteral("! This Source Has No Structured Episodes."));
    }

    // The address built for an entry is one the service serves: the credentials survive the
    // path encoding.
    void streamAddressesPlay_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("servedAs");
        QTest::newRow("live") << "live" << "ts" << "live/7.m3u8";
        QTest::newRow("film") << "movie" << "mkv" << "movie/7.mkv";
        QTest::newRow("episode") << "episode" << "mp4" << "series/7.mp4";
    }
    void streamAddressesPlay()
    {
        QFETCH(QString, kind);
        QFETCH(QString, ext);
        QFETCH(QString, servedAs);
        const QString path = m_dir.filePath(QStringLiteral("media.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("media bytes");
        file.close();
        const QStringList parts = servedAs.split(u'/');
        m_service.addStreamFile(parts[0].toStdString(), parts[1].toStdString(), path.toStdString());

        m_service.setPathPrefix("/panel");
        const Media media{QStringLiteral("7"), QStringLiteral("Seven"), kind, QString(), QString(), std::nullopt, ext,
                          std::nullopt};
        const QUrl address = Catalogue(xtreamAccount(m_base + QStringLiteral("/panel/"))).stream(media);
        const auto outcome = testing::run(Transport::data(address));
        QCOMPARE(outcome.text(), QStringLiteral("ok"));
        QCOMPARE(*outcome.value, QByteArray("media bytes"));
    }

    void portalLookup()
    {
        m_service.setPortalToken("portal-token");
        sample::PortalAccount xtream{"17", "xui", m_base.toStdString(), "u", "p"};
        sample::PortalAccount playlist{"\"18\"", "playlist", m_base.toStdString() + "/list.m3u", "", ""};
        m_service.setPortalReply("CODE-1", 200, sample::portalAccountsJson({xtream, playlist}));
        const QUrl address(qs(m_service.portalBase()) + QStringLiteral("media-accounts"));
        const QJsonObject body{{"mode", "code"}, {"code", "CODE-1"}, {"device_id", "device"}};

        const auto reply = testing::run(Transport::data(address, body, QStringLiteral("portal-token"), true));
        QCOMPARE(reply.text(), QStringLiteral("ok"));
        const QList<ManagedMediaAccount> accounts = parseManagedAccounts(*reply.value);
        QCOMPARE(accounts.size(), 2);
        QCOMPARE(accounts[0].id, QStringLiteral("17"));
        QCOMPARE(accounts[0].source.type, QStringLiteral("xtream"));
        QCOMPARE(accounts[1].source.name, QStringLiteral("Talvo account 18"));
        QCOMPARE(accounts[1].source.type, QStringLiteral("m3u"));

        // A wrong token: the portal's own sentence is shown.
        QCOMPARE(testing::run(Transport::data(address, body, QStringLiteral("wrong"), true)).text(),
                 QStringLiteral("! Invalid portal token."));
    }

    void cleanupTestCase() { m_service.stop(); }
};

QTEST_GUILESS_MAIN(CatalogueLoadTest)
#include "test_catalogue_load.moc"

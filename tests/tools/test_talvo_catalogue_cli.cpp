// SPDX-License-Identifier: GPL-3.0-or-later
// End to end: the talvo-catalogue program against the sample service on 127.0.0.1.
#include "sample_service.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using talvo::sample::Fault;
using talvo::sample::SampleService;

namespace {

// Runs the talvo-catalogue program as a child process against three SampleService instances on the
// loopback and checks its exit code, standard output and standard error. initTestCase configures
// the services and writes playlist files into a temporary folder; each test builds arguments with
// placeholders such as {base} and {dir}, which expand replaces with the live addresses and folder
// before run starts the program. Successful commands print one compact JSON line or one stream
// address and exit 0; failures print one sentence on standard error and exit 1; usage errors exit
// 2. Faults are set on the main service for a single request and cleared after each run.
const QString kUser = QStringLiteral("tv user");
// '+' must reach the service percent-encoded: a bare '+' in a query reads as a space.
const QString kPassword = QStringLiteral("p@ss+word/1");
// The sentence expected for several unrelated failures, among them a 401 reply and a reply that is
// not JSON.
const QString kGeneric = QStringLiteral("Operation Could Not Be Completed. Check Your Connection And Retry.");

// Result of one program run; exitCode stays -1 when the program did not finish normally within the
// time limit.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

std::string utf8(const QString &text)
{
    return text.toStdString();
}
QString text(const std::string &s)
{
    return QString::fromStdString(s);
}

// Parses bytes as a JSON array; anything else becomes a one-element array holding a marker and the
// first 200 bytes, so a mismatch fails with the printed text visible instead of two equal empty
// arrays.
QJsonArray jsonArray(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return QJsonArray{QStringLiteral("<not a JSON array: %1>").arg(QString::fromUtf8(bytes.left(200)))};
    return document.array();
}

} // namespace

// Slots share the running services, so slots that inspect recorded requests clear them first.
class TestTalvoCatalogueCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void loadsCatalogues_data();
    void loadsCatalogues();
    void loadsGeneratedCatalogue_data();
    void loadsGeneratedCatalogue();
    void sendsTheSevenRequestsInOrder();
    void listsEpisodes();
    void printsStreamAddresses_data();
    void printsStreamAddresses();
    void streamAddressPlaysFromTheService();
    void failuresPrintTheSentence_data();
    void failuresPrintTheSentence();
    void usageErrors_data();
    void usageErrors();

private:
    Run run(const QStringList &arguments);
    QStringList expand(const QStringList &arguments) const;

    SampleService m_service;   // the main account
    SampleService m_inactive;  // an account whose check fails
    SampleService m_generated; // a provider-shaped catalogue
    QString m_closed;          // an address nobody listens on
    // Holds the streamed media file and the playlist files written in initTestCase, and lives for
    // the whole test case.
    QTemporaryDir m_dir;
};

void TestTalvoCatalogueCli::initTestCase()
{
    // TALVO_CATALOGUE_BINARY is a macro holding the program's path; the whole test case stops at
    // once if that file does not exist.
    QVERIFY(QFile::exists(QStringLiteral(TALVO_CATALOGUE_BINARY)));
    QVERIFY(m_dir.isValid());

    m_service.setXtreamAccount(utf8(kUser), utf8(kPassword));
    // Category ids arrive once as a string and once as a number, and one stream has no id; the
    // expected output maps both categories and drops the id-less stream.
    m_service.setActionReply(
        "get_live_categories",
        R"([{"category_id":"1","category_name":"News"},{"category_id":2,"category_name":"Sport"}])");
    m_service.setActionReply(
        "get_live_streams",
        R"([{"num":1,"stream_id":101,"name":"BBC","category_id":"1","stream_icon":"http://i/bbc.png"},)"
        R"({"stream_id":"102","name":"ESPN","category_id":2,"stream_icon":null},{"name":"no id"}])");
    // The film categories reply is an object rather than a list and the film's category 9 is
    // listed nowhere; the expected group is Other.
    m_service.setActionReply("get_vod_categories", "{}");
    m_service.setActionReply(
        "get_vod_streams",
        R"([{"stream_id":201,"name":"Film","category_id":"9","container_extension":"mkv","stream_icon":"http://i/f.png"}])");
    m_service.setActionReply("get_series_categories", R"([{"category_id":"7","category_name":"Drama"}])");
    m_service.setActionReply(
        "get_series", R"([{"series_id":301,"name":"Show","category_id":"7","cover":"http://i/s.png"}])");
    // Seasons are keyed "10", "2" and "1" and one episode lacks an id; listsEpisodes expects
    // numeric season order 1, 2, 10, the id-less episode dropped and a missing title shown as
    // Episode.
    m_service.setSeriesInfo("301", R"({"episodes":{"10":[{"id":1001,"title":"Ten"}],)"
                                   R"("2":[{"id":"201","title":"Two","container_extension":"mkv"}],)"
                                   R"("1":[{"id":101},{"title":"no id"}]}})");
    // The comma inside the quoted tvg-name does not end the attributes, so the name is World News;
    // the relative films/one.mkv resolves against the playlist address, and the rtmp line is
    // skipped in favour of the next http line.
    m_service.setPlaylist(
        "/list.m3u",
        "#EXTM3U\n"
        "#EXTINF:-1 tvg-name=\"News, Live\" tvg-logo=\"http://img/x.png\" group-title=\"News\",World News\n"
        "http://host.example/live/u/p/1.ts\n"
        "#EXTINF:-1 group-title=\"Movies\",Film One\n"
        "films/one.mkv\n"
        "#EXTINF:-1 group-title=\"TV Shows\",Show S01E01\n"
        "rtmp://host.example/skipped\n"
        "http://host.example/show/1.mp4\n");
    m_service.setPlaylist("/plain.txt", "<html>not a playlist</html>\n");
    // Served clean here; failuresPrintTheSentence adds a one-time fault that sends it as invalid
    // UTF-8.
    m_service.setPlaylist("/bad-utf8.m3u", "#EXTM3U\n#EXTINF:-1,Fine\nhttp://host.example/1.ts\n");
    // A 100 000-byte file of 'v' bytes backs stream requests, so any byte range reads as 'v'.
    QFile media(m_dir.filePath(QStringLiteral("film.mkv")));
    QVERIFY(media.open(QIODevice::WriteOnly));
    media.write(QByteArray(100'000, 'v'));
    media.close();
    m_service.setStreamFile(utf8(media.fileName()));
    m_service.start();

    // This account is set up with extra values under which its check fails, and the tests expect
    // "Provider Account Is Not Active."
    m_inactive.setXtreamAccount(utf8(kUser), utf8(kPassword), "0", "\"Active\"");
    m_inactive.start();

    talvo::sample::GenerateOptions options;
    // 2000 generated entries; loadsGeneratedCatalogue expects 800 live, 900 films and 300 series
    // from them.
    options.entries = 2000;
    m_generated.setXtreamAccount("demo", "demo");
    options.username = "demo";
    options.password = "demo";
    m_generated.setCatalogue(talvo::sample::generateCatalogue(options));
    m_generated.start();

    // Listening on a free loopback port and closing at once gives an address whose port was just
    // released, used for the unreachable case.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    m_closed = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    const auto write = [this](const QString &name, const QByteArray &content) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    // Blank lines before the header and CRLF endings must not stop the read command from finding
    // the header and the relative movie.mp4 entry.
    write(QStringLiteral("list.m3u"), "\n\n#EXTM3U\r\n#EXTINF:-1 group-title=\"VOD\",Film\r\nmovie.mp4\r\n");
    // The lone high byte after "Caf" is not valid UTF-8.
    write(QStringLiteral("bad.m3u"), "#EXTM3U\n#EXTINF:-1,Caf\xe9\nhttp://host.example/1.ts\n");
    // The header is in lower case, and the file is expected to be rejected as not M3U.
    write(QStringLiteral("not.m3u"), "#extm3u\nhttp://host.example/1.ts\n");
}

void TestTalvoCatalogueCli::cleanupTestCase()
{
    m_service.stop();
    m_inactive.stop();
    m_generated.stop();
}

// Replaces each placeholder in every argument; it is applied to expected outputs as well, so both
// sides carry the same live addresses.
QStringList TestTalvoCatalogueCli::expand(const QStringList &arguments) const
{
    QStringList out;
    for (QString argument : arguments) {
        argument.replace(QLatin1String("{base}"), text(m_service.baseUrl()));
        argument.replace(QLatin1String("{inactive}"), text(m_inactive.baseUrl()));
        argument.replace(QLatin1String("{generated}"), text(m_generated.baseUrl()));
        argument.replace(QLatin1String("{closed}"), m_closed);
        argument.replace(QLatin1String("{dir}"), m_dir.path());
        out << argument;
    }
    return out;
}

Run TestTalvoCatalogueCli::run(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing this variable from the child's environment means one set in the test's own
    // environment cannot reach the program.
    environment.remove(QStringLiteral("TALVO_CATALOGUE_PASSWORD"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TALVO_CATALOGUE_BINARY), expand(arguments));
    Run result;
    // Two minutes are allowed; on timeout or crash the process is killed and a Run with exitCode
    // -1 and no output is returned, which fails every exit code check.
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

void TestTalvoCatalogueCli::loadsCatalogues_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("expected");

    const QStringList xtream = {QStringLiteral("--username"), kUser, QStringLiteral("--password"), kPassword};
    QTest::newRow("xtream load")
        << (QStringList{"load", "--type", "xtream", "--address", "{base}"} + xtream)
        << QByteArray(
               R"([{"id":"101","name":"BBC","kind":"live","group":"News","image":"http://i/bbc.png","ext":"mp4"},)"
               R"({"id":"102","name":"ESPN","kind":"live","group":"Sport","image":"","ext":"mp4"},)"
               R"({"id":"201","name":"Film","kind":"movie","group":"Other","image":"http://i/f.png","ext":"mkv"},)"
               R"({"id":"301","name":"Show","kind":"series","group":"Drama","image":"http://i/s.png","ext":"mp4"}])");
    // Given a get.php link with its own query, the program is expected to reach the same service
    // and print the same four entries.
    QTest::newRow("xtream load through a get.php link")
        << (QStringList{"load", "--type", "xtream", "--address", "{base}/get.php?username=x&type=m3u_plus"} +
            xtream)
        << QByteArray(
               R"([{"id":"101","name":"BBC","kind":"live","group":"News","image":"http://i/bbc.png","ext":"mp4"},)"
               R"({"id":"102","name":"ESPN","kind":"live","group":"Sport","image":"","ext":"mp4"},)"
               R"({"id":"201","name":"Film","kind":"movie","group":"Other","image":"http://i/f.png","ext":"mkv"},)"
               R"({"id":"301","name":"Show","kind":"series","group":"Drama","image":"http://i/s.png","ext":"mp4"}])");
    // Spaces and a newline around the address are expected to be ignored; m3u ids count up from
    // m3u-0 in file order.
    QTest::newRow("m3u load")
        << QStringList{"load", "--type", "m3u", "--address", "  {base}/list.m3u\n"}
        << QByteArray(
               R"([{"id":"m3u-0","name":"World News","kind":"live","group":"News","image":"http://img/x.png","url":"http://host.example/live/u/p/1.ts","ext":"mp4"},)"
               R"({"id":"m3u-1","name":"Film One","kind":"movie","group":"Movies","image":"","url":"{base}/films/one.mkv","ext":"mp4"},)"
               R"({"id":"m3u-2","name":"Show S01E01","kind":"episode","group":"TV Shows","image":"","url":"http://host.example/show/1.mp4","ext":"mp4"}])");
    QTest::newRow("m3u read from a file")
        << QStringList{"read", "{dir}/list.m3u", "--base", "http://lists.example/tv/all.m3u"}
        << QByteArray(
               R"([{"id":"m3u-0","name":"Film","kind":"movie","group":"VOD","image":"","url":"http://lists.example/tv/movie.mp4","ext":"mp4"}])");
}

void TestTalvoCatalogueCli::loadsCatalogues()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, expected);

    const Run result = run(arguments);
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    // The output must be exactly one line ending in a newline.
    QVERIFY(result.out.endsWith('\n'));
    QVERIFY2(!result.out.trimmed().contains('\n'), "one compact line");
    // The expected text is expanded too, so {base} inside a url becomes the live address before
    // both sides are parsed and compared as JSON.
    QCOMPARE(jsonArray(result.out), jsonArray(expand({QString::fromUtf8(expected)}).constFirst().toUtf8()));
    // The password must not appear anywhere in the printed catalogue.
    QVERIFY(!result.out.contains(kPassword.toUtf8()));
}

void TestTalvoCatalogueCli::loadsGeneratedCatalogue_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("address");
    QTest::newRow("xtream") << "xtream"
                            << "{generated}";
    QTest::newRow("m3u") << "m3u"
                         << "{generated}/playlist.m3u";
}

void TestTalvoCatalogueCli::loadsGeneratedCatalogue()
{
    QFETCH(QString, type);
    QFETCH(QString, address);

    const Run result =
        run({"load", "--type", type, "--address", address, "--username", "demo", "--password", "demo"});
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    const QJsonArray entries = jsonArray(result.out);
    QCOMPARE(entries.size(), 2000);
    // The generated lists hold live channels, then films, then series (episodes in the playlist).
    QMap<QString, int> kinds;
    for (const QJsonValue &entry : entries)
        ++kinds[entry[QLatin1String("kind")].toString()];
    // The playlist lists series as single episodes, while the xtream load lists them as series
    // entries.
    const QString last = type == QLatin1String("m3u") ? QStringLiteral("episode") : QStringLiteral("series");
    QCOMPARE(kinds.value(QStringLiteral("live")), 800);
    QCOMPARE(kinds.value(QStringLiteral("movie")), 900);
    QCOMPARE(kinds.value(last), 300);
    QCOMPARE(entries.first()[QLatin1String("kind")].toString(), QStringLiteral("live"));
    QCOMPARE(entries.last()[QLatin1String("kind")].toString(), last);
}

void TestTalvoCatalogueCli::sendsTheSevenRequestsInOrder()
{
    // Earlier slots also hit the main service, so its recorded requests are cleared before this
    // run.
    m_service.clearRequests();
    const Run result = run(
        {"load", "--type", "xtream", "--address", "{base}", "--username", kUser, "--password", kPassword});
    QCOMPARE(result.exitCode, 0);

    const std::vector<talvo::sample::RecordedRequest> requests = m_service.requests();
    // The first request carries no action and sends only user name and password; the other six
    // each ask for one list.
    const QStringList actions = {"",
                                 "get_live_categories",
                                 "get_live_streams",
                                 "get_vod_categories",
                                 "get_vod_streams",
                                 "get_series_categories",
                                 "get_series"};
    QCOMPARE(requests.size(), size_t(actions.size()));
    for (size_t i = 0; i < requests.size(); ++i) {
        const auto &request = requests[i];
        QCOMPARE(text(request.method), QStringLiteral("GET"));
        QCOMPARE(text(request.path), QStringLiteral("/player_api.php"));
        QStringList names;
        for (const auto &[name, value] : request.query)
            names << text(name);
        const QStringList expectedNames = actions[i].isEmpty()
                                              ? QStringList{"username", "password"}
                                              : QStringList{"username", "password", "action"};
        // Parameter names are compared in order, so username, password and action must be sent in
        // that sequence.
        QCOMPARE(names, expectedNames);
        // Comparing the decoded values with kUser and kPassword shows that the space and the '+'
        // arrived intact.
        QCOMPARE(text(request.queryValue("username").value_or("")), kUser);
        QCOMPARE(text(request.queryValue("password").value_or("")), kPassword);
        QCOMPARE(text(request.queryValue("action").value_or("")), actions[i]);
    }
}

void TestTalvoCatalogueCli::listsEpisodes()
{
    // The --image value is expected on every episode.
    const Run result = run({"episodes", "--address", "{base}", "--username", kUser, "--password", kPassword,
                            "--series-id", "301", "--image", "http://i/s.png"});
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    const QJsonArray expected = jsonArray(
        R"([{"id":"101","name":"Episode","kind":"episode","group":"Season 1","image":"http://i/s.png","ext":"mp4","season":"1"},)"
        R"({"id":"201","name":"Two","kind":"episode","group":"Season 2","image":"http://i/s.png","ext":"mkv","season":"2"},)"
        R"({"id":"1001","name":"Ten","kind":"episode","group":"Season 10","image":"http://i/s.png","ext":"mp4","season":"10"}])");
    QCOMPARE(jsonArray(result.out), expected);
}

void TestTalvoCatalogueCli::printsStreamAddresses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    const QStringList account = {"--address", "{base}", "--username", kUser, "--password", kPassword};
    // The space in the user name becomes %20 and '/' in the password becomes %2F, while '@' and
    // '+' stay as they are in the path.
    QTest::newRow("film") << (QStringList{"stream", "--kind", "movie", "--id", "201", "--ext", "mkv"} +
                              account)
                          << "{base}/movie/tv%20user/p@ss+word%2F1/201.mkv";
    // Live streams end in .m3u8 whatever --ext says.
    QTest::newRow("live ignores ext")
        << (QStringList{"stream", "--kind", "live", "--id", "101", "--ext", "mp4"} + account)
        << "{base}/live/tv%20user/p@ss+word%2F1/101.m3u8";
    // An address ending in player_api.php under a path keeps that path as the prefix of the stream
    // address.
    QTest::newRow("episode under a prefix")
        << QStringList{"stream",     "--address", "{base}/panel/player_api.php",
                       "--username", "u",         "--password",
                       "p",          "--kind",    "episode",
                       "--id",       "77",        "--ext",
                       "mkv"}
        << "{base}/panel/series/u/p/77.mkv";
    // With --url the entry's own address is printed unchanged, with no user name or password
    // given.
    QTest::newRow("entry with its own address")
        << QStringList{"stream", "--address", "{base}/list.m3u",
                       "--kind", "live",      "--id",
                       "m3u-0",  "--url",     "https://cdn.example/live/one.m3u8"}
        << "https://cdn.example/live/one.m3u8";
}

void TestTalvoCatalogueCli::printsStreamAddresses()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);

    const Run result = run(arguments);
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(QString::fromUtf8(result.out), expand({expected}).constFirst() + QLatin1Char('\n'));
}

void TestTalvoCatalogueCli::streamAddressPlaysFromTheService()
{
    const Run result = run({"stream", "--address", "{base}", "--username", kUser, "--password", kPassword,
                            "--kind", "movie", "--id", "201", "--ext", "mkv"});
    QCOMPARE(result.exitCode, 0);

    QNetworkAccessManager network;
    // fromEncoded keeps the percent-encoding the program printed instead of encoding it again.
    QNetworkRequest request(QUrl::fromEncoded(result.out.trimmed()));
    // Bytes 10 to 19 inclusive are ten bytes, so the service must answer 206 with ten 'v' bytes.
    request.setRawHeader("Range", "bytes=10-19");
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QEventLoop loop;
    connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
    QCOMPARE(reply->readAll(), QByteArray(10, 'v'));
}

void TestTalvoCatalogueCli::failuresPrintTheSentence_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("faultAt");   // a path, or an Xtream action, that misbehaves once
    QTest::addColumn<QString>("faultKind"); // how it misbehaves
    QTest::addColumn<QString>("sentence");

    const QStringList account = {"--username", kUser, "--password", kPassword};
    const QStringList xtream = QStringList{"load", "--type", "xtream", "--address", "{base}"} + account;
    // Rows with an empty fault place need no injected fault: the arguments or the service setup
    // alone cause the failure.
    QTest::newRow("inactive account")
        << (QStringList{"load", "--type", "xtream", "--address", "{inactive}"} + account) << ""
        << ""
        << "Provider Account Is Not Active.";
    // A wrong password is expected to give the same sentence as an inactive account.
    QTest::newRow("wrong password") << QStringList{"load",      "--type",     "xtream",
                                                   "--address", "{base}",     "--username",
                                                   kUser,       "--password", "nope"}
                                    << ""
                                    << ""
                                    << "Provider Account Is Not Active.";
    QTest::newRow("access denied") << xtream << "get_live_streams"
                                   << "401" << kGeneric;
    QTest::newRow("reply not JSON") << xtream << "get_vod_streams"
                                    << "not JSON" << kGeneric;
    // The body is one byte over kCatalogueLimit, and the sentence names status 200, the status of
    // that reply.
    QTest::newRow("reply over the catalogue limit")
        << xtream << "get_series"
        << "over the limit"
        << "Service Returned HTTP 200 Or Exceeded The Catalogue Limit.";
    QTest::newRow("reply cut short") << xtream << "get_vod_categories"
                                     << "cut short"
                                     << "Cannot Reach The Service. Check Your Connection.";
    QTest::newRow("service unreachable")
        << (QStringList{"load", "--type", "xtream", "--address", "{closed}"} + account) << ""
        << ""
        << "Cannot Reach The Service. Check Your Connection.";
    QTest::newRow("playlist missing")
        << QStringList{"load", "--type", "m3u", "--address", "{base}/missing.m3u"} << ""
        << ""
        << "Service Returned HTTP 404 Or Exceeded The Catalogue Limit.";
    QTest::newRow("playlist not UTF-8")
        << QStringList{"load", "--type", "m3u", "--address", "{base}/bad-utf8.m3u"} << "/bad-utf8.m3u"
        << "not UTF-8"
        << "Playlist Is Not UTF-8.";
    QTest::newRow("not a playlist") << QStringList{"load", "--type", "m3u", "--address", "{base}/plain.txt"}
                                    << ""
                                    << ""
                                    << "This Address Did Not Return M3U.";
    QTest::newRow("address not http")
        << QStringList{"load", "--type", "m3u", "--address", "ftp://host/list.m3u"} << ""
        << ""
        << "Enter A Complete HTTP Or HTTPS Address.";
    QTest::newRow("file not UTF-8") << QStringList{"read", "{dir}/bad.m3u", "--base",
                                                   "http://lists.example/a.m3u"}
                                    << ""
                                    << ""
                                    << "Playlist Is Not UTF-8.";
    QTest::newRow("file not M3U") << QStringList{"read", "{dir}/not.m3u", "--base",
                                                 "http://lists.example/a.m3u"}
                                  << ""
                                  << ""
                                  << "This Address Did Not Return M3U.";
    // The series info reply holds episodes as an array instead of an object.
    QTest::newRow("no episodes object")
        << (QStringList{"episodes", "--address", "{base}", "--series-id", "999"} + account)
        << "get_series_info"
        << "episodes as an array"
        << "This Source Has No Structured Episodes.";
    // A stream address carrying a user name before '@' is refused.
    QTest::newRow("stream address with a user")
        << QStringList{"stream", "--address", "{base}",
                       "--kind", "live",      "--id",
                       "1",      "--url",     "http://me@cdn.example/a.ts"}
        << ""
        << ""
        << "Enter A Complete HTTP Or HTTPS Address.";
}

void TestTalvoCatalogueCli::failuresPrintTheSentence()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, faultAt);
    QFETCH(QString, faultKind);
    QFETCH(QString, sentence);

    if (!faultAt.isEmpty()) {
        Fault fault;
        if (faultKind == QLatin1String("401"))
            fault.status = 401;
        else if (faultKind == QLatin1String("not JSON"))
            fault.notJson = true;
        else if (faultKind == QLatin1String("not UTF-8"))
            fault.invalidUtf8 = true;
        else if (faultKind == QLatin1String("over the limit"))
            fault.largeBody = talvo::sample::kCatalogueLimit + 1;
        else if (faultKind == QLatin1String("cut short"))
            fault.dropMidBody = true;
        else if (faultKind == QLatin1String("episodes as an array"))
            fault.body = R"({"seasons":[],"info":[],"episodes":[]})";
        else
            QFAIL("unknown fault");
        // The fault fires once, so any later request sees the service behaving normally.
        fault.times = 1;
        if (faultAt.startsWith(QLatin1Char('/')))
            m_service.setFault(utf8(faultAt), fault);
        else
            m_service.setActionFault(utf8(faultAt), fault);
    }
    const Run result = run(arguments);
    // Faults are cleared right after the run, so one left unused cannot leak into the next row.
    m_service.clearFaults();

    // Failures write nothing on standard output and exactly the sentence and a newline on standard
    // error, with exit code 1.
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(QString::fromUtf8(result.err), sentence + QLatin1Char('\n'));
}

void TestTalvoCatalogueCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"import", "--address", "{base}"};
    QTest::newRow("unknown option") << QStringList{"load",   "--type",   "m3u", "--address",
                                                   "{base}", "--colour", "red"};
    QTest::newRow("load without type") << QStringList{"load", "--address", "{base}"};
    QTest::newRow("load with another type") << QStringList{"load", "--type", "json", "--address", "{base}"};
    // --series-id belongs to the episodes command and is a usage error for load.
    QTest::newRow("option of another command")
        << QStringList{"load", "--type", "m3u", "--address", "{base}", "--series-id", "3"};
    QTest::newRow("read without file") << QStringList{"read", "--base", "http://lists.example/a.m3u"};
    QTest::newRow("read without base") << QStringList{"read", "{dir}/list.m3u"};
    QTest::newRow("episodes without series")
        << QStringList{"episodes", "--address", "{base}", "--username", "u", "--password", "p"};
    QTest::newRow("stream without id") << QStringList{"stream", "--address", "{base}", "--kind", "live"};
}

void TestTalvoCatalogueCli::usageErrors()
{
    QFETCH(QStringList, arguments);

    // Clearing the recorded requests first lets the last check prove that no usage error reached
    // the service.
    m_service.clearRequests();
    const Run result = run(arguments);
    // Usage errors exit with 2, apart from the 1 used for service and file failures.
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.out, QByteArray());
    QVERIFY(result.err.startsWith("talvo-catalogue: "));
    QVERIFY(result.err.contains("Usage: "));
    QCOMPARE(m_service.requests().size(), size_t(0));
}

QTEST_GUILESS_MAIN(TestTalvoCatalogueCli)
#include "test_talvo_catalogue_cli.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Typed addresses, player_api.php addresses and stream addresses.
#include "catalogue/catalogue.h"
#include "catalogue/transport.h"
#include "model/errors.h"

#include <QTest>
#include <QUrlQuery>

using namespace talvo;

namespace {

const QString kAddressSentence = QStringLiteral("Enter A Complete HTTP Or HTTPS Address.");

// The sentence a call fails with, or the empty text when it succeeds.
template <typename Call>
QString failureOf(Call call)
{
    try {
        call();
    } catch (const PlayerIssue &issue) {
        return issue.text();
    }
    return QString();
}

Source xtream(const QString &address, const QString &username = QStringLiteral("u"),
              const QString &password = QStringLiteral("p"))
{
    return Source{QStringLiteral("Test"), QStringLiteral("xtream"), address, username, password};
}

Media entry(const QString &kind, const QString &ext, const QString &id = QStringLiteral("7"),
            std::optional<QString> url = std::nullopt)
{
    return Media{id, QStringLiteral("Name"), kind, QStringLiteral("Group"), QString(), std::move(url), ext,
                 std::nullopt};
}

} // namespace

class AddressingTest : public QObject
{
    Q_OBJECT

private slots:
    void typedAddresses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected"); // empty: refused

        QTest::newRow("spaces and a line break around") << "  https://tv.example/list.m3u\n"
                                                        << "https://tv.example/list.m3u";
        QTest::newRow("tab and carriage return") << "\thttp://tv.example:8080\r\n" << "http://tv.example:8080";
        QTest::newRow("port, path, query and fragment kept")
            << "http://127.0.0.1:8080/a/b?c=d&e=f#g" << "http://127.0.0.1:8080/a/b?c=d&e=f#g";
        // QUrl writes schemes and host names in lower case.
        QTest::newRow("scheme in capitals") << "HTTPS://tv.example/x" << "https://tv.example/x";
        QTest::newRow("mixed-case scheme") << "Http://tv.example/" << "http://tv.example/";
        QTest::newRow("international host") << "http://bücher.example/" << "http://xn--bcher-kva.example/";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("only spaces") << "  \n " << "";
        QTest::newRow("ftp") << "ftp://tv.example/list.m3u" << "";
        QTest::newRow("bare host") << "tv.example" << "";
        QTest::newRow("bare host with port") << "tv.example:8080" << "";
        QTest::newRow("scheme and nothing") << "http://" << "";
        QTest::newRow("scheme without slashes") << "http:" << "";
        QTest::newRow("no host") << "http:///list.m3u" << "";
        QTest::newRow("user and password") << "http://user:secret@tv.example/" << "";
        QTest::newRow("empty user name") << "http://@tv.example/" << "";
        QTest::newRow("empty user name and password") << "http://:@tv.example/" << "";
        QTest::newRow("@ in the path only") << "http://tv.example/a@b" << "http://tv.example/a@b";
        QTest::newRow("user only") << "https://user@tv.example/" << "";
        QTest::newRow("password only") << "http://:secret@tv.example/" << "";
        QTest::newRow("space inside") << "http://tv.example/my list.m3u" << "";
        QTest::newRow("bad escape") << "http://tv.example/%zz" << "";
        QTest::newRow("port out of range") << "http://tv.example:70000/" << "";
        QTest::newRow("relative path") << "/list.m3u" << "";
    }
    void typedAddresses()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QUrl address;
        const QString failure = failureOf([&] { address = Transport::url(typed); });
        if (expected.isEmpty()) {
            QCOMPARE(failure, kAddressSentence);
        } else {
            QCOMPARE(failure, QString());
            QCOMPARE(address.toString(QUrl::FullyEncoded), expected);
        }
    }

    void interfaceAddresses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("action"); // empty: none
        QTest::addColumn<QString>("expected");

        const QString plain = QStringLiteral("http://tv.example:8080/player_api.php?username=u&password=p");
        QTest::newRow("bare host with port") << "http://tv.example:8080" << "" << plain;
        QTest::newRow("trailing slash") << "http://tv.example:8080/" << "" << plain;
        QTest::newRow("link to player_api.php") << "http://tv.example:8080/player_api.php" << "" << plain;
        QTest::newRow("link to get.php with its own query")
            << "http://tv.example:8080/get.php?username=x&password=y&type=m3u_plus&output=ts" << "" << plain;
        QTest::newRow("typed with spaces around") << "  http://tv.example:8080/ \n" << "" << plain;
        QTest::newRow("one-word prefix with slash")
            << "http://tv.example/panel/" << "" << "http://tv.example/panel/player_api.php?username=u&password=p";
        QTest::newRow("prefix and get.php")
            << "http://tv.example/panel/get.php" << "" << "http://tv.example/panel/player_api.php?username=u&password=p";
        QTest::newRow("prefix of two words, slashes doubled")
            << "http://tv.example//a/b//" << "" << "http://tv.example/a/b/player_api.php?username=u&password=p";
        QTest::newRow("file name in capitals is not stripped")
            << "http://tv.example/PLAYER_API.PHP" << ""
            << "http://tv.example/PLAYER_API.PHP/player_api.php?username=u&password=p";
        QTest::newRow("word glued to get.php")
            << "http://tv.example/xget.php" << "" << "http://tv.example/x/player_api.php?username=u&password=p";
        QTest::newRow("fragment stays") << "https://tv.example/#top" << ""
                                        << "https://tv.example/player_api.php?username=u&password=p#top";
        QTest::newRow("action after the account")
            << "http://tv.example:8080" << "get_live_streams"
            << "http://tv.example:8080/player_api.php?username=u&password=p&action=get_live_streams";
        QTest::newRow("escaped space in the prefix")
            << "http://tv.example/my%20panel/" << "" << "http://tv.example/my%20panel/player_api.php?username=u&password=p";
    }
    void interfaceAddresses()
    {
        QFETCH(QString, typed);
        QFETCH(QString, action);
        const Catalogue catalogue(xtream(typed));
        const QUrl address = catalogue.endpoint(action.isEmpty() ? std::nullopt : std::optional<QString>(action));
        QTEST(address.toString(QUrl::FullyEncoded), "expected");
    }

    void extraQueryItemsFollowTheAction()
    {
        const Catalogue catalogue(xtream(QStringLiteral("http://tv.example")));
        const QUrl address =
            catalogue.endpoint(QStringLiteral("get_series_info"), {{QStringLiteral("series_id"), QStringLiteral("42")}});
        QCOMPARE(address.toString(QUrl::FullyEncoded),
                 QStringLiteral("http://tv.example/player_api.php?username=u&password=p&action=get_series_info&series_id=42"));
    }

    // A user name or password holding query punctuation reaches the service as the same text.
    void queryValuesKeepTheirText_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("encodedQuery");
        QTest::newRow("plus, ampersand, equals") << "a+b" << "c&d=e" << "username=a%2Bb&password=c%26d%3De";
        QTest::newRow("hash, percent, space") << "x#y" << "50% off" << "username=x%23y&password=50%25%20off";
        QTest::newRow("slash, question mark, non-ASCII") << "a/b?" << "pässwörd" << "username=a%2Fb%3F&password=p%C3%A4ssw%C3%B6rd";
        QTest::newRow("unreserved stay") << "A-z_0.9~" << "" << "username=A-z_0.9~&password=";
    }
    void queryValuesKeepTheirText()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        const Catalogue catalogue(xtream(QStringLiteral("http://tv.example"), username, password));
        const QUrl address = catalogue.endpoint(std::nullopt);
        QTEST(address.query(QUrl::FullyEncoded), "encodedQuery");
        // Read back as a query, the items are the account's own texts.
        const QUrlQuery query(address);
        QCOMPARE(query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded), username);
        QCOMPARE(query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded), password);
    }

    void refusedServiceAddress()
    {
        const Catalogue catalogue(xtream(QStringLiteral("tv.example:8080")));
        QCOMPARE(failureOf([&] { catalogue.endpoint(std::nullopt); }), kAddressSentence);
        QCOMPARE(failureOf([&] { catalogue.stream(entry(QStringLiteral("live"), QStringLiteral("ts"))); }),
                 kAddressSentence);
    }

    void streamAddresses_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("password");
        QTest::addColumn<Media>("media");
        QTest::addColumn<QString>("expected");

        const QString host = QStringLiteral("http://tv.example:8080");
        QTest::newRow("live ignores its ext") << host << "p" << entry("live", "mp4")
                                              << "http://tv.example:8080/live/u/p/7.m3u8";
        QTest::newRow("film") << host << "p" << entry("movie", "mkv") << "http://tv.example:8080/movie/u/p/7.mkv";
        QTest::newRow("episode under series") << host << "p" << entry("episode", "mp4")
                                              << "http://tv.example:8080/series/u/p/7.mp4";
        QTest::newRow("series entry under live with its own ext")
            << host << "p" << entry("series", "avi") << "http://tv.example:8080/live/u/p/7.avi";
        QTest::newRow("unknown kind under live") << host << "p" << entry("radio", "mp3")
                                                 << "http://tv.example:8080/live/u/p/7.mp3";
        QTest::newRow("prefix kept") << "http://tv.example/panel/get.php?x=1" << "p" << entry("movie", "mp4")
                                     << "http://tv.example/panel/movie/u/p/7.mp4";
        QTest::newRow("query dropped") << "http://tv.example/player_api.php?username=a&password=b" << "p"
                                       << entry("live", "ts") << "http://tv.example/live/u/p/7.m3u8";
        QTest::newRow("password punctuation escaped")
            << host << "a/b?c#d%e f" << entry("movie", "mp4") << "http://tv.example:8080/movie/u/a%2Fb%3Fc%23d%25e%20f/7.mp4";
        QTest::newRow("password marks kept") << host << "@!+:$&'()*,=;" << entry("movie", "mp4")
                                             << "http://tv.example:8080/movie/u/@!+:$&'()*,=%3B/7.mp4";
        QTest::newRow("non-ASCII id") << host << "p" << entry("movie", "mp4", "é1")
                                      << "http://tv.example:8080/movie/u/p/%C3%A91.mp4";
        QTest::newRow("own https address unchanged")
            << host << "p" << entry("live", "mp4", "m3u-0", QStringLiteral("https://cdn.example/live/ch1.m3u8?t=1"))
            << "https://cdn.example/live/ch1.m3u8?t=1";
        QTest::newRow("own address trimmed") << host << "p"
                                             << entry("movie", "mp4", "m3u-1", QStringLiteral(" http://cdn.example/a.mp4 "))
                                             << "http://cdn.example/a.mp4";
        QTest::newRow("own address with a user") << host << "p"
                                                 << entry("live", "mp4", "m3u-2", QStringLiteral("http://me@cdn.example/a"))
                                                 << "";
        QTest::newRow("own rtmp address") << host << "p" << entry("live", "mp4", "m3u-3", QStringLiteral("rtmp://cdn/a"))
                                          << "";
    }
    void streamAddresses()
    {
        QFETCH(QString, service);
        QFETCH(QString, password);
        QFETCH(Media, media);
        QFETCH(QString, expected);
        const Catalogue catalogue(xtream(service, QStringLiteral("u"), password));
        QUrl address;
        const QString failure = failureOf([&] { address = catalogue.stream(media); });
        if (expected.isEmpty()) {
            QCOMPARE(failure, kAddressSentence);
            return;
        }
        QCOMPARE(failure, QString());
        QCOMPARE(address.toString(QUrl::FullyEncoded), expected);
        // The address survives the strict check a player applies again.
        QCOMPARE(Transport::url(address.toString(QUrl::FullyEncoded)), address);
    }

    void passwordSegmentDecodesToThePassword()
    {
        const QString password = QStringLiteral("s/p?a#c%e +@ü");
        const Catalogue catalogue(xtream(QStringLiteral("http://tv.example"), QStringLiteral("u"), password));
        const QUrl address = catalogue.stream(entry(QStringLiteral("movie"), QStringLiteral("mp4")));
        const QStringList segments = address.path(QUrl::FullyEncoded).split(u'/');
        QCOMPARE(segments.size(), 5);
        QCOMPARE(QUrl::fromPercentEncoding(segments[3].toLatin1()), password);
    }
};

QTEST_GUILESS_MAIN(AddressingTest)
#include "test_addressing.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/json.h"

#include <QSet>
#include <QTest>

using namespace talvo;

namespace {
// Every field is filled except url and season, which are std::nullopt, so tests start from a
// record with both optional keys absent. The argument order is id, name, kind, group, image, url,
// ext, season, the same order writeJson uses for keys.
Media sample()
{
    return Media{"42", "News 24", "live", "News", "http://img/42.png", std::nullopt, "ts", std::nullopt};
}
} // namespace

class RecordsTest : public QObject
{
    Q_OBJECT

private slots:
    // The url rows keep three cases apart. A missing key and a JSON null both read as no value, an
    // empty string reads as a present empty value, and an unknown key such as "rating" is skipped
    // rather than failing the read.
    void mediaReadsOptionalFields_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("urlPresent");
        QTest::addColumn<QString>("url");
        // Every required key with a valid value (an empty image string counts as valid), and
        // neither url nor season, so each row adds only the key under test.
        const QByteArray base = "\"id\":\"1\",\"name\":\"A\",\"kind\":\"movie\",\"group\":\"G\",\"image\":\"\",\"ext\":\"mp4\"";
        QTest::newRow("url missing") << "{" + base + "}" << false << QString();
        QTest::newRow("url null") << "{" + base + ",\"url\":null}" << false << QString();
        QTest::newRow("url empty") << "{" + base + ",\"url\":\"\"}" << true << QString("");
        QTest::newRow("url given") << "{" + base + ",\"url\":\"http://a/b\"}" << true << QString("http://a/b");
        QTest::newRow("extra keys ignored") << "{" + base + ",\"rating\":5,\"url\":\"x\"}" << true << QString("x");
    }
    void mediaReadsOptionalFields()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, urlPresent);
        QFETCH(QString, url);
        RecordReader reader;
        auto media = reader.readMedia(json);
        QVERIFY(media);
        // Presence is compared on its own before the text, because an empty QString and an absent
        // url must stay different values.
        QCOMPARE(media->url.has_value(), urlPresent);
        if (urlPresent)
            QCOMPARE(*media->url, url);
        // No row gives a season, so it must read as absent in every case.
        QVERIFY(!media->season);
    }

    // Each row must make readMedia return nothing: a required key missing, a wrong JSON type for a
    // required or optional key, a top-level array, cut-off JSON, or empty input. A null url is
    // accepted (see the url rows) but a null name is not.
    void mediaRejectsWrongShapes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("ext missing") << QByteArray("{\"id\":\"1\",\"name\":\"A\",\"kind\":\"movie\",\"group\":\"G\",\"image\":\"\"}");
        QTest::newRow("id as number")
            << QByteArray("{\"id\":1,\"name\":\"A\",\"kind\":\"movie\",\"group\":\"G\",\"image\":\"\",\"ext\":\"mp4\"}");
        QTest::newRow("name null")
            << QByteArray("{\"id\":\"1\",\"name\":null,\"kind\":\"movie\",\"group\":\"G\",\"image\":\"\",\"ext\":\"mp4\"}");
        QTest::newRow("url as number")
            << QByteArray("{\"id\":\"1\",\"name\":\"A\",\"kind\":\"movie\",\"group\":\"G\",\"image\":\"\",\"ext\":\"mp4\",\"url\":3}");
        QTest::newRow("season as bool")
            << QByteArray(
                   "{\"id\":\"1\",\"name\":\"A\",\"kind\":\"movie\",\"group\":\"G\",\"image\":\"\",\"ext\":\"mp4\",\"season\":true}");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("not json") << QByteArray("{\"id\":");
        QTest::newRow("empty") << QByteArray();
    }
    void mediaRejectsWrongShapes()
    {
        QFETCH(QByteArray, json);
        RecordReader reader;
        QVERIFY(!reader.readMedia(json));
    }

    void mediaWritesCompactAndOmitsAbsentFields()
    {
        Media media = sample();
        // The output has no whitespace, keeps the key order id, name, kind, group, image, url,
        // ext, season, and leaves a nullopt field out entirely.
        QCOMPARE(writeJson(media),
                 QByteArray("{\"id\":\"42\",\"name\":\"News 24\",\"kind\":\"live\",\"group\":\"News\",\"image\":\"http://img/42.png\",\"ext\":\"ts\"}"));
        // An empty but present url must still be written, as "", so absence and emptiness survive
        // a round trip.
        media.url = QString();
        media.season = QStringLiteral("1");
        QCOMPARE(writeJson(media), QByteArray("{\"id\":\"42\",\"name\":\"News 24\",\"kind\":\"live\",\"group\":\"News\",\"image\":\"http://img/42.png\",\"url\":\"\",\"ext\":\"ts\",\"season\":\"1\"}"));
    }

    void mediaRoundTripsEveryText()
    {
        // The id mixes characters JSON must escape (quote, backslash, newline, tab, U+0001) with a
        // slash. The name mixes CJK text with an emoji that needs a surrogate pair. The empty
        // group, image and season check that empty strings come back as empty.
        Media media{"é\"\\/\n\t\u0001", "名前 👍", "episode", "", "", QString("u"), "mkv", QString("")};
        RecordReader reader;
        auto back = reader.readMedia(writeJson(media));
        QVERIFY(back);
        QCOMPARE(*back, media);
    }

    void largeSnapshotReadsInOrderAndWhole()
    {
        // Large enough to be built in two halves at once.
        LibrarySnapshot snapshot{Source{"n", "m3u", "http://a/list.m3u", "", ""}, {}};
        // 30,001 entries. Each has a unique id, and the group cycles through seven names (i % 7),
        // so a dropped, repeated or reordered entry makes the item lists differ.
        for (int i = 0; i < 30'001; ++i) {
            Media media = sample();
            media.id = QString::number(i);
            media.group = QStringLiteral("Group %1").arg(i % 7);
            snapshot.items.append(media);
        }
        RecordReader reader;
        const QByteArray json = writeJson(snapshot);
        auto back = reader.readSnapshot(json);
        QVERIFY(back);
        QCOMPARE(back->items, snapshot.items);

        // One bad entry fails the whole read, whichever half it is in.
        const std::pair<const char *, const char *> numberIds[] = {{"\"id\":\"12\"", "\"id\":12"},
                                                                  {"\"id\":\"29999\"", "\"id\":29999"}};
        // Entry 12 sits near the start and entry 29999 near the end. Turning its quoted id into a
        // number must fail the whole read in either position.
        for (const auto &[text, number] : numberIds) {
            QByteArray broken = json;
            broken.replace(text, number);
            // Confirms the replace found its target. Otherwise the read below would just parse the
            // unchanged JSON.
            QVERIFY(broken != json);
            QVERIFY(!reader.readSnapshot(broken));
        }
    }

    void snapshotWritesLongAndMixedTexts()
    {
        // Texts far longer than the room kept per entry, ASCII and not, one after another.
        LibrarySnapshot snapshot{Source{"n", "m3u", "http://a/list.m3u", "", ""}, {}};
        // In order: 20,000 ASCII characters, a short non-ASCII name, two characters, 5,000 "é"
        // (10,000 bytes in UTF-8) and an empty name. Long entries are followed by short ones, so
        // leftover text from one entry cannot leak into the next.
        const QStringList names{QString(20'000, u'x'), QStringLiteral("Ünïcödé ✓"), QStringLiteral("ab"),
                                QString(5'000, QChar(0x00e9)), QString()};
        for (const QString &name : names) {
            Media media = sample();
            media.name = name;
            snapshot.items.append(media);
        }
        RecordReader reader;
        const QByteArray json = writeJson(snapshot);
        auto back = reader.readSnapshot(json);
        QVERIFY(back);
        QCOMPARE(back->items, snapshot.items);

        // A lone surrogate (no valid text has one) is written as Qt writes it to UTF-8: "?".
        Media broken = sample();
        // 0xd800 is a high surrogate with no low surrogate after it, so the name is not valid
        // UTF-16.
        broken.name = QStringLiteral("a") + QChar(0xd800);
        QVERIFY(writeJson(broken).contains("\"name\":\"a?\""));
    }

    // Equality and qHash must agree. Image is part of both, an absent url differs from an empty
    // one, names compare after Unicode normalization, and kind compares case-sensitively.
    void equalityAndHash()
    {
        const Media a = sample();
        Media differentImage = a;
        differentImage.image = QStringLiteral("http://img/other.png");
        QVERIFY(a != differentImage);
        QVERIFY(qHash(a) != qHash(differentImage));

        Media absentUrl = a;
        Media emptyUrl = a;
        emptyUrl.url = QString();
        QVERIFY(absentUrl != emptyUrl);
        QVERIFY(qHash(absentUrl) != qHash(emptyUrl));

        // "é" precomposed and as e + combining accent are the same text.
        Media precomposed = a;
        // The same visible word stored two ways: "é" as one code point here, and as "e" followed
        // by U+0301 below.
        precomposed.name = QString::fromUtf8("Caf\u00e9");
        Media decomposed = a;
        decomposed.name = QString::fromUtf8("Cafe\u0301");
        QCOMPARE(precomposed, decomposed);
        QCOMPARE(qHash(precomposed), qHash(decomposed));

        Media upper = a;
        upper.kind = QStringLiteral("Live");
        QVERIFY(a != upper);

        // The two copies of a collapse into one element, leaving a and differentImage.
        QSet<Media> set{a, a, differentImage};
        QCOMPARE(set.size(), 2);
    }

    void sourceRequiresEveryKey_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        // An extra key ("x") is accepted. All five keys are required, but empty username and
        // password strings are valid values.
        QTest::newRow("complete")
            << QByteArray("{\"name\":\"n\",\"type\":\"xtream\",\"address\":\"a\",\"username\":\"u\",\"password\":\"p\",\"x\":1}") << true;
        QTest::newRow("no password")
            << QByteArray("{\"name\":\"n\",\"type\":\"xtream\",\"address\":\"a\",\"username\":\"u\"}") << false;
        QTest::newRow("no name") << QByteArray("{\"type\":\"m3u\",\"address\":\"a\",\"username\":\"\",\"password\":\"\"}") << false;
        QTest::newRow("type number")
            << QByteArray("{\"name\":\"n\",\"type\":1,\"address\":\"a\",\"username\":\"\",\"password\":\"\"}") << false;
    }
    void sourceRequiresEveryKey()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        RecordReader reader;
        QCOMPARE(reader.readSource(json).has_value(), ok);
    }

    void sourceWritesItsFiveKeys()
    {
        // The '+' is written as is, and the quote is escaped as \" in the expected JSON.
        const Source source{"My library", "xtream", "http://h:8080", "user", "p+ss\"word"};
        QCOMPARE(writeJson(source),
                 QByteArray("{\"name\":\"My library\",\"type\":\"xtream\",\"address\":\"http://h:8080\",\"username\":\"user\",\"password\":\"p+ss\\\"word\"}"));
        RecordReader reader;
        auto back = reader.readSource(writeJson(source));
        QVERIFY(back);
        // The account check goes through sameAccount, and name and type are compared on their own
        // after it.
        QVERIFY(back->sameAccount(source));
        QCOMPARE(back->name, source.name);
        QCOMPARE(back->type, source.type);
    }

    void snapshotRoundTripsAndFailsWhole()
    {
        // Three entries, and only the middle one gets a season. That makes the text
        // "\"ext\":\"ts\",\"season\":\"2\"" occur exactly once, so the replace below removes ext
        // from that one entry only.
        LibrarySnapshot snapshot{Source{"n", "m3u", "http://a/list.m3u", "", ""}, {}};
        for (int i = 0; i < 3; ++i) {
            Media media = sample();
            media.id = QString::number(i);
            snapshot.items.append(media);
        }
        snapshot.items[1].season = QStringLiteral("2");
        RecordReader reader;
        const QByteArray json = writeJson(snapshot);
        auto back = reader.readSnapshot(json);
        QVERIFY(back);
        QCOMPARE(back->items, snapshot.items);
        QCOMPARE(back->source.address, snapshot.source.address);

        // One entry without "ext" fails the whole snapshot.
        QByteArray broken = json;
        broken.replace("\"ext\":\"ts\",\"season\":\"2\"", "\"season\":\"2\"");
        QVERIFY(broken != json);
        QVERIFY(!reader.readSnapshot(broken));
        // A snapshot needs both keys. It fails without items and fails without source, while an
        // empty items array with a source is accepted.
        QVERIFY(!reader.readSnapshot("{\"source\":{\"name\":\"n\",\"type\":\"m3u\",\"address\":\"a\",\"username\":\"\",\"password\":\"\"}}"));
        QVERIFY(!reader.readSnapshot("{\"items\":[]}"));
        auto empty = reader.readSnapshot(
            "{\"items\":[],\"source\":{\"name\":\"n\",\"type\":\"m3u\",\"address\":\"a\",\"username\":\"\",\"password\":\"\"}}");
        QVERIFY(empty);
        QVERIFY(empty->items.isEmpty());
    }
};

// Runs the tests under a QCoreApplication, so the event loop exists without any GUI.
QTEST_GUILESS_MAIN(RecordsTest)
#include "test_records.moc"

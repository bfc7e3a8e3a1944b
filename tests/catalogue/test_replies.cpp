// SPDX-License-Identifier: GPL-3.0-or-later
// Reading player_api.php replies and the portal's account reply.
#include "catalogue/catalogue.h"
#include "catalogue/xtream.h"
#include "model/errors.h"

#include <QTest>

#include <limits>

using namespace talvo;

namespace {

// JSON written with single quotes for readability: every ' becomes ".
QByteArray j(const char *text)
{
    // Only the copy changes. Every single quote becomes a double quote, including one after a
    // backslash, so "\\'" inside a literal gives an escaped double quote within a JSON string, as
    // the escape rows use.
    QByteArray json(text);
    json.replace('\'', '"');
    return json;
}

// What reading a reply came to: the result, or "! " and a PlayerIssue's sentence, or "json error".
template <typename Read>
QString outcomeOf(Read read)
{
    // Only PlayerIssue and JsonError are turned into texts. Any other exception leaves the lambda
    // and fails the row instead of being compared.
    try {
        return read();
    } catch (const PlayerIssue &issue) {
        return QStringLiteral("! ") + issue.text();
    } catch (const JsonError &) {
        return QStringLiteral("json error");
    }
}

// One line per entry: id|name|kind|group|image|ext, and "|season" for an episode.
QString describe(const MediaList &items)
{
    QStringList lines;
    for (const Media &m : items) {
        // Catalogue and episode entries are expected to carry no address. A url on any entry turns
        // the whole description into a fixed text that matches no expected value.
        if (m.url)
            return QStringLiteral("unexpected url");
        QStringList fields{m.id, m.name, m.kind, m.group, m.image, m.ext};
        // The season is appended only when present, so catalogue lines have six fields and episode
        // lines seven.
        if (m.season)
            fields << *m.season;
        lines << fields.join(u'|');
    }
    return lines.join(u'\n');
}

// Categories are read before the entry list. A category reply that is not JSON therefore throws
// JsonError before the list is touched, as the "category reply not JSON" row with an empty list
// expects.
QString entries(const QByteArray &categories, const QByteArray &list, const QString &kind = QStringLiteral("live"))
{
    return outcomeOf([&] {
        xtream::ReplyReader reader;
        const xtream::CategoryMap map = reader.categories(categories);
        MediaList out;
        // appendEntries adds to out rather than replacing it; failedListLeavesEarlierEntries
        // relies on this.
        reader.appendEntries(list, kind, map, out);
        return describe(out);
    });
}

} // namespace

class RepliesTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a lone JSON value with the text the reader gives it. Strings are unescaped
    // and integers up to the unsigned 64-bit maximum keep every digit. Whole numbers lose fraction
    // and exponent (5.0 gives 5, 1e3 gives 1000, -0.0 gives 0). Booleans become 1 and 0, null
    // stays the word, and arrays and objects become compact JSON with white space removed.
    void valueTexts_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("string") << j("'abc'") << "abc";
        QTest::newRow("empty string") << j("''") << "";
        QTest::newRow("string with escapes") << j("'a\\'b\\u00e9'") << "a\"bé";
        QTest::newRow("string of digits") << j("'007'") << "007";
        QTest::newRow("integer") << QByteArray("42") << "42";
        QTest::newRow("negative integer") << QByteArray("-7") << "-7";
        QTest::newRow("largest 64-bit") << QByteArray("9223372036854775807") << "9223372036854775807";
        QTest::newRow("unsigned 64-bit") << QByteArray("18446744073709551615") << "18446744073709551615";
        QTest::newRow("integral with fraction") << QByteArray("5.0") << "5";
        QTest::newRow("integral with exponent") << QByteArray("1e3") << "1000";
        QTest::newRow("negative zero") << QByteArray("-0.0") << "0";
        QTest::newRow("fraction") << QByteArray("1.5") << "1.5";
        QTest::newRow("small fraction") << QByteArray("0.0001") << "0.0001";
        QTest::newRow("true") << QByteArray("true") << "1";
        QTest::newRow("false") << QByteArray("false") << "0";
        QTest::newRow("null") << QByteArray("null") << "null";
        QTest::newRow("array") << QByteArray("[1, \"a\"]") << "[1,\"a\"]";
        QTest::newRow("object") << QByteArray("{ \"k\" : true }") << "{\"k\":true}";
    }
    void valueTexts()
    {
        QFETCH(QByteArray, json);
        QTEST(xtream::valueTextOfJson(json), "text");
    }

    // auth counts when it is the number 1 (also 1.0), the text "1" or true, but not the text
    // "true". status must equal active in any letter case, untrimmed, so "Active " fails. A
    // misplaced or missing user_info reads as inactive rather than an error; only bodies that fail
    // to parse throw.
    void accountCheck_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("auth number 1") << j("{'user_info':{'auth':1,'status':'Active'}}") << "active";
        QTest::newRow("auth string 1") << j("{'user_info':{'auth':'1','status':'active'}}") << "active";
        QTest::newRow("auth true") << j("{'user_info':{'auth':true,'status':'ACTIVE'}}") << "active";
        QTest::newRow("auth 1.0") << j("{'user_info':{'auth':1.0,'status':'Active'}}") << "active";
        QTest::newRow("auth 0") << j("{'user_info':{'auth':0,'status':'Active'}}") << "inactive";
        QTest::newRow("auth string true") << j("{'user_info':{'auth':'true','status':'Active'}}") << "inactive";
        QTest::newRow("auth missing") << j("{'user_info':{'status':'Active'}}") << "inactive";
        QTest::newRow("status Expired") << j("{'user_info':{'auth':1,'status':'Expired'}}") << "inactive";
        QTest::newRow("status with a space") << j("{'user_info':{'auth':1,'status':'Active '}}") << "inactive";
        QTest::newRow("status missing") << j("{'user_info':{'auth':1}}") << "inactive";
        QTest::newRow("user_info array") << j("{'user_info':[{'auth':1,'status':'Active'}]}") << "inactive";
        QTest::newRow("user_info missing") << j("{'auth':1,'status':'Active'}") << "inactive";
        QTest::newRow("top-level array") << j("[{'user_info':{'auth':1,'status':'Active'}}]") << "inactive";
        QTest::newRow("other keys ignored")
            << j("{'user_info':{'auth':1,'status':'Active','exp_date':null,'max_connections':'0'},'server_info':7}")
            << "active";
        QTest::newRow("not JSON") << QByteArray("<html>502</html>") << "json error";
        QTest::newRow("empty body") << QByteArray() << "json error";
    }
    void accountCheck()
    {
        QFETCH(QByteArray, reply);
        // Turns the boolean into a word so that JsonError rows and both results share one QString
        // column.
        QTEST(outcomeOf([&] {
                  xtream::ReplyReader reader;
                  return reader.accountIsActive(reply) ? QStringLiteral("active") : QStringLiteral("inactive");
              }),
              "outcome");
    }

    void catalogueEntries_data()
    {
        QTest::addColumn<QByteArray>("categories");
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("expected");

        // A shared category reply with one category, id "1" named News, used wherever categories
        // are not what the row is about.
        const QByteArray news = j("[{'category_id':'1','category_name':'News'}]");
        QTest::newRow("typical live entry")
            << news
            << j("[{'num':1,'name':'BBC','stream_type':'live','stream_id':101,'stream_icon':'http://i/b.png','category_id':'1','container_extension':'ts'}]")
            << "101|BBC|live|News|http://i/b.png|ts";
        // Category ids are compared by their text, so the number 5 and the text "5" meet in either
        // direction.
        QTest::newRow("number id in categories, text id in entries")
            << j("[{'category_id':5,'category_name':'Five'}]")
            << j("[{'stream_id':'9','name':'A','category_id':'5'}]") << "9|A|live|Five||mp4";
        QTest::newRow("text id in categories, number id in entries")
            << j("[{'category_id':'5','category_name':'Five'}]")
            << j("[{'stream_id':9,'name':'A','category_id':5}]") << "9|A|live|Five||mp4";
        // Both ids read as "1"; the first name is kept and the later duplicate is ignored.
        QTest::newRow("repeated category id keeps the first name")
            << j("[{'category_id':'1','category_name':'First'},{'category_id':1,'category_name':'Second'}]")
            << j("[{'stream_id':1,'name':'A','category_id':'1'}]") << "1|A|live|First||mp4";
        // An entry whose category id matches no category is grouped under Other.
        QTest::newRow("unknown category") << news << j("[{'stream_id':1,'name':'A','category_id':'2'}]")
                                          << "1|A|live|Other||mp4";
        // An entry without category_id meets a category that also lacks one, since both read
        // alike. Without such a category it falls to Other.
        QTest::newRow("missing category_id meets a category without id")
            << j("[{'category_name':'No Id'},{'category_id':'1','category_name':'News'}]")
            << j("[{'stream_id':1,'name':'A'}]") << "1|A|live|No Id||mp4";
        QTest::newRow("missing category_id otherwise Other")
            << news << j("[{'stream_id':1,'name':'A'}]") << "1|A|live|Other||mp4";
        // A category without category_name is named Other, and a numeric name is used as its text.
        QTest::newRow("category without name is named Other")
            << j("[{'category_id':'1'}]") << j("[{'stream_id':1,'name':'A','category_id':'1'}]")
            << "1|A|live|Other||mp4";
        QTest::newRow("number category name") << j("[{'category_id':'1','category_name':2024}]")
                                              << j("[{'stream_id':1,'name':'A','category_id':'1'}]")
                                              << "1|A|live|2024||mp4";
        // A category reply that is not an array, or an array holding any non-object, leaves no
        // categories at all, News included. Entries still load under Other; only a category reply
        // that is not JSON fails the read.
        QTest::newRow("category reply an object") << QByteArray("{}")
                                                  << j("[{'stream_id':1,'name':'A','category_id':'1'}]")
                                                  << "1|A|live|Other||mp4";
        QTest::newRow("category reply a text") << j("'none'")
                                               << j("[{'stream_id':1,'name':'A','category_id':'1'}]")
                                               << "1|A|live|Other||mp4";
        QTest::newRow("category list with a non-object")
            << j("[{'category_id':'1','category_name':'News'},3]")
            << j("[{'stream_id':1,'name':'A','category_id':'1'}]") << "1|A|live|Other||mp4";
        QTest::newRow("category reply not JSON") << QByteArray("<html>") << QByteArray("[]") << "json error";
        // A name that is missing or not a string becomes Untitled.
        QTest::newRow("name a number") << news << j("[{'stream_id':1,'name':42}]") << "1|Untitled|live|Other||mp4";
        QTest::newRow("name missing") << news << j("[{'stream_id':1}]") << "1|Untitled|live|Other||mp4";
        // A present stream_icon, even null, decides the image and cover is not consulted. cover is
        // read only when stream_icon is absent, and is dropped when it is not a string.
        QTest::newRow("icon null hides the cover")
            << news << j("[{'stream_id':1,'name':'A','stream_icon':null,'cover':'http://c'}]")
            << "1|A|live|Other||mp4";
        QTest::newRow("cover read without icon") << news << j("[{'series_id':3,'name':'S','cover':'http://c'}]")
                                                 << "3|S|live|Other|http://c|mp4";
        QTest::newRow("cover not a string") << news << j("[{'series_id':3,'name':'S','cover':5}]")
                                            << "3|S|live|Other||mp4";
        // The id comes from stream_id whenever that key is present, even as null, which gives the
        // id text "null". series_id is used only without stream_id, and an entry with neither is
        // skipped without error.
        QTest::newRow("stream_id before series_id") << news << j("[{'series_id':3,'stream_id':4,'name':'S'}]")
                                                    << "4|S|live|Other||mp4";
        QTest::newRow("null stream_id counts as present")
            << news << j("[{'stream_id':null,'series_id':4,'name':'S'}]") << "null|S|live|Other||mp4";
        QTest::newRow("entry without ids skipped")
            << news << j("[{'name':'Skip'},{'stream_id':2,'name':'Keep','container_extension':'mkv'}]")
            << "2|Keep|live|Other||mkv";
        // A container_extension that is not a string falls back to mp4, the extension of every
        // entry that lacks one.
        QTest::newRow("extension not a string") << news << j("[{'stream_id':1,'name':'A','container_extension':7}]")
                                                << "1|A|live|Other||mp4";
        // Within one object a repeated key keeps its last value.
        QTest::newRow("repeated key keeps the last value")
            << news << j("[{'stream_id':1,'name':'First','name':'Last'}]") << "1|Last|live|Other||mp4";
        // Entries keep reply order, and duplicates are not merged.
        QTest::newRow("order kept") << news
                                    << j("[{'stream_id':3,'name':'C'},{'stream_id':1,'name':'A'},{'stream_id':3,'name':'C'}]")
                                    << "3|C|live|Other||mp4\n1|A|live|Other||mp4\n3|C|live|Other||mp4";
        QTest::newRow("empty list") << news << QByteArray("[]") << "";
        // A reply that parses but is not an array of objects throws PlayerIssue with the catalogue
        // sentence.
        QTest::newRow("entry reply an object") << news << QByteArray("{}") << "! Invalid Provider Catalogue.";
        QTest::newRow("entry list with a non-object")
            << news << j("[{'stream_id':1,'name':'A'},'x']") << "! Invalid Provider Catalogue.";
        QTest::newRow("entry reply not JSON") << news << j("[{'stream_id':1,") << "json error";

        // The list is read in one pass, so everything after the entries it maps must still be
        // checked: a reply that is not JSON anywhere is refused as such, before its shape.
        QTest::newRow("bad number in an unread field")
            << news << j("[{'stream_id':1,'name':'A','rating':1.2.3}]") << "json error";
        QTest::newRow("bad literal in an unread array")
            << news << j("[{'stream_id':1,'name':'A','category_ids':[1,tru]}]") << "json error";
        QTest::newRow("bad escape in an unread string")
            << news << j("[{'stream_id':1,'name':'A','plot':'\\x'}]") << "json error";
        QTest::newRow("missing comma between entries")
            << news << j("[{'stream_id':1,'name':'A'} {'stream_id':2}]") << "json error";
        QTest::newRow("trailing comma") << news << j("[{'stream_id':1,'name':'A'},]") << "json error";
        QTest::newRow("content after the list") << news << j("[{'stream_id':1,'name':'A'}] []") << "json error";
        // After a non-object is seen, the rest of the reply is still scanned, and a syntax fault
        // there wins with JsonError. In the next row the non-object comes first and the rest is
        // valid, so the shape sentence stands.
        QTest::newRow("non-object, then not JSON")
            << news << j("[{'stream_id':1},5,{'stream_id':2,'x':nul}]") << "json error";
        QTest::newRow("non-object before the entries")
            << news << j("[5,{'stream_id':1,'name':'A'}]") << "! Invalid Provider Catalogue.";
        QTest::newRow("scalar reply") << news << QByteArray("42") << "! Invalid Provider Catalogue.";
        // White space after a scalar is still valid JSON, so the shape sentence follows. The
        // second value in the next row makes the text invalid instead.
        QTest::newRow("scalar reply with white space after it")
            << news << QByteArray("8") + QByteArray(64, '\t') << "! Invalid Provider Catalogue.";
        QTest::newRow("scalar reply with content after it") << news << QByteArray("42 43") << "json error";
        QTest::newRow("escaped key and text")
            << news << j("[{'stream\\u005fid':1,'name':'A\\'b\\u00e9','category_id':'\\u0031'}]")
            << "1|A\"bé|live|News||mp4";
        // A fractional id is kept as a double. 2222222222222222222.5 rounds to the nearest double,
        // 2222222222222222336, which has no fraction and is written as an integer.
        QTest::newRow("id a fraction of 19 digits")
            << news << j("[{'stream_id':2222222222222222222.5,'name':'A'}]") << "2222222222222222336|A|live|Other||mp4";
        // The 39-digit fraction comes back as the shortest digits that read as the same double.
        QTest::newRow("id a fraction of 39 digits")
            << news << j("[{'series_id':0.776922337203685477580833333000333333335,'name':'A'}]")
            << "0.7769223372036855|A|live|Other||mp4";
        // Exponents far out of range are accepted when the value is zero or underflows to zero.
        // 1e400 in the next row overflows a double and is refused even though the field is never
        // read.
        QTest::newRow("far-out exponents in unread fields")
            << news << j("[{'stream_id':1,'name':'A','x':[-0E-392233720368547758477581,0e99999999999999999999,1e-400]}]")
            << "1|A|live|Other||mp4";
        QTest::newRow("number beyond a double in an unread field")
            << news << j("[{'stream_id':1,'name':'A','x':1e400}]") << "json error";
        // One past the unsigned 64-bit maximum is refused in any field. The signed minimum and the
        // unsigned maximum, used as ids below, keep their exact digits.
        QTest::newRow("integer beyond 64 bits in an unread field")
            << news << j("[{'stream_id':1,'name':'A','x':18446744073709551616}]") << "json error";
        // A leading zero followed by another digit, as in 01, is not JSON.
        QTest::newRow("malformed numbers in unread fields")
            << news << j("[{'stream_id':1,'x':[01]}]") << "json error";
        QTest::newRow("largest integers as ids")
            << news << j("[{'stream_id':-9223372036854775808},{'stream_id':18446744073709551615}]")
            << "-9223372036854775808|Untitled|live|Other||mp4\n18446744073709551615|Untitled|live|Other||mp4";
        // An array id becomes its compact JSON text, with 2.50 written as 2.5. An array category
        // id is matched the same way, so [1,'x'] and [1 , 'x'] meet.
        QTest::newRow("array id as compact JSON")
            << news << j("[{'stream_id':[1, 2.50, {'k' : null}],'name':'A'}]")
            << "[1,2.5,{\"k\":null}]|A|live|Other||mp4";
        QTest::newRow("array category id meets the same category")
            << j("[{'category_id':[1,'x'],'category_name':'Pair'}]")
            << j("[{'stream_id':1,'name':'A','category_id':[1 , 'x']}]") << "1|A|live|Pair||mp4";
        // nested(n) puts n empty arrays inside the entry's x field, within the list's array and
        // the entry's object. 1022 arrays are accepted and 1023 refused, and the same depth is
        // refused under stream_id, the field that is read.
        const auto nested = [](int levels) {
            return QByteArray("[{\"stream_id\":1,\"x\":") + QByteArray(levels, '[') + QByteArray(levels, ']') + "}]";
        };
        QTest::newRow("nesting up to the limit") << news << nested(1022) << "1|Untitled|live|Other||mp4";
        QTest::newRow("nesting beyond the limit") << news << nested(1023) << "json error";
        QTest::newRow("array id nested beyond the limit")
            << news << QByteArray("[{\"stream_id\":") + QByteArray(1023, '[') + QByteArray(1023, ']') + "}]"
            << "json error";
    }
    void catalogueEntries()
    {
        QFETCH(QByteArray, categories);
        QFETCH(QByteArray, list);
        QTEST(entries(categories, list), "expected");
    }

    // The kind field comes from the caller's argument, not from the reply: series here, and live
    // by default in entries.
    void seriesEntriesTakeTheRowKind()
    {
        const QByteArray categories = j("[{'category_id':'7','category_name':'Drama'}]");
        const QByteArray list = j("[{'num':1,'name':'Show','series_id':77,'cover':'http://c/77.jpg','category_id':'7'}]");
        const QString described = entries(categories, list, QStringLiteral("series"));
        QCOMPARE(described, QStringLiteral("77|Show|series|Drama|http://c/77.jpg|mp4"));
    }

    void failedListLeavesEarlierEntries()
    {
        xtream::ReplyReader reader;
        MediaList out;
        const QByteArray good = j("[{'stream_id':1,'name':'A'}]");
        const QByteArray bad = j("[{'stream_id':2},1]");
        // An empty CategoryMap, so every entry is grouped under Other.
        reader.appendEntries(good, QStringLiteral("live"), {}, out);
        // The failing call must leave out as it was. The earlier entry stays, the bad list's valid
        // first entry with stream_id 2 is not added, and the kind movie never appears.
        QVERIFY_THROWS_EXCEPTION(PlayerIssue, reader.appendEntries(bad, QStringLiteral("movie"), {}, out));
        QCOMPARE(describe(out), QStringLiteral("1|A|live|Other||mp4"));
    }

    void episodes_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected");
        const QString none = QStringLiteral("! This Source Has No Structured Episodes.");
        // Seasons are ordered by the number seasonOrder reads from their key, not by text or reply
        // order, giving 1, 2, 10 rather than 1, 10, 2. The group is "Season " plus the key as
        // written, so 02 stays 02 while sorting as 2.
        QTest::newRow("numeric season order")
            << j("{'episodes':{'10':[{'id':'10a'}],'2':[{'id':'2a'}],'1':[{'id':'1a'}]}}")
            << "1a|Episode|episode|Season 1|http://c/s.jpg|mp4|1\n"
               "2a|Episode|episode|Season 2|http://c/s.jpg|mp4|2\n"
               "10a|Episode|episode|Season 10|http://c/s.jpg|mp4|10";
        QTest::newRow("leading zero sorts by its number and stays in the group")
            << j("{'episodes':{'3':[{'id':'c'}],'02':[{'id':'b'}]}}")
            << "b|Episode|episode|Season 02|http://c/s.jpg|mp4|02\nc|Episode|episode|Season 3|http://c/s.jpg|mp4|3";
        // A key that is not a whole number reads as 0, so Specials sorts after -1 and before 1.
        QTest::newRow("word key counts as zero")
            << j("{'episodes':{'1':[{'id':'one'}],'Specials':[{'id':'sp'}],'-1':[{'id':'minus'}]}}")
            << "minus|Episode|episode|Season -1|http://c/s.jpg|mp4|-1\n"
               "sp|Episode|episode|Season Specials|http://c/s.jpg|mp4|Specials\n"
               "one|Episode|episode|Season 1|http://c/s.jpg|mp4|1";
        // An episode takes its id as text (501 from a number), its title when it is a string and
        // Episode otherwise, and its image from the series, ignoring info.movie_image. Without
        // container_extension the ext is mp4, which is also the series' ext, so these rows cannot
        // show which of the two supplies it.
        QTest::newRow("fields of an episode")
            << j("{'info':{'name':'S'},'episodes':{'1':[{'id':501,'title':'Pilot','container_extension':'mkv','episode_num':1,'info':{'movie_image':'http://other'}},{'id':'502','title':7}]}}")
            << "501|Pilot|episode|Season 1|http://c/s.jpg|mkv|1\n502|Episode|episode|Season 1|http://c/s.jpg|mp4|1";
        // Within a season reply order holds, and episode_num is not used to sort.
        QTest::newRow("order within a season kept")
            << j("{'episodes':{'1':[{'id':'e3','episode_num':3},{'id':'e1','episode_num':1}]}}")
            << "e3|Episode|episode|Season 1|http://c/s.jpg|mp4|1\ne1|Episode|episode|Season 1|http://c/s.jpg|mp4|1";
        QTest::newRow("episode without id skipped")
            << j("{'episodes':{'1':[{'title':'No id'},{'id':'k'}]}}")
            << "k|Episode|episode|Season 1|http://c/s.jpg|mp4|1";
        // An empty episodes object or empty seasons give an empty list without error. The rows
        // after these get the no-structured-episodes sentence: an array for episodes, a missing
        // key, a season that is not an array, a season holding a non-object, or a top-level array.
        QTest::newRow("empty object") << j("{'episodes':{}}") << "";
        QTest::newRow("empty seasons") << j("{'episodes':{'1':[],'2':[]}}") << "";
        QTest::newRow("episodes an empty array") << j("{'episodes':[]}") << none;
        QTest::newRow("episodes an array of arrays") << j("{'episodes':[[{'id':'1'}]]}") << none;
        QTest::newRow("no episodes key") << j("{'seasons':[]}") << none;
        QTest::newRow("season holding an object") << j("{'episodes':{'1':{'id':'1'}}}") << none;
        QTest::newRow("season holding a non-object") << j("{'episodes':{'1':[{'id':'1'},2]}}") << none;
        QTest::newRow("top-level array") << j("[{'episodes':{}}]") << none;
        QTest::newRow("not JSON") << QByteArray("Bad Gateway") << "json error";
    }
    void episodes()
    {
        QFETCH(QByteArray, reply);
        // The series the episodes belong to. Its image appears on every episode, while its id,
        // kind and group show in no expected value.
        const Media series{QStringLiteral("77"), QStringLiteral("Show"), QStringLiteral("series"), QStringLiteral("Drama"),
                           QStringLiteral("http://c/s.jpg"), std::nullopt, QStringLiteral("mp4"), std::nullopt};
        QTEST(outcomeOf([&] {
                  xtream::ReplyReader reader;
                  return describe(reader.episodes(reply, series));
              }),
              "expected");
    }

    // seasonOrder takes ASCII digits with at most one leading sign across the whole qint64 range.
    // Anything else reads as 0 rather than failing: white space, a fraction, a non-ASCII digit, or
    // one past qint64's maximum.
    void seasonOrder_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("order");
        QTest::newRow("plain") << "12" << qint64(12);
        QTest::newRow("plus sign") << "+5" << qint64(5);
        QTest::newRow("minus sign") << "-5" << qint64(-5);
        QTest::newRow("leading zeros") << "007" << qint64(7);
        QTest::newRow("largest") << "9223372036854775807" << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest") << "-9223372036854775808" << std::numeric_limits<qint64>::min();
        QTest::newRow("too large") << "9223372036854775808" << qint64(0);
        QTest::newRow("space before") << " 5" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("sign only") << "+" << qint64(0);
        QTest::newRow("two signs") << "+-5" << qint64(0);
        QTest::newRow("trailing letter") << "5a" << qint64(0);
        QTest::newRow("fraction") << "1.5" << qint64(0);
        QTest::newRow("Arabic-Indic digit") << "٣" << qint64(0);
    }
    void seasonOrder()
    {
        QFETCH(QString, key);
        // The UTF-8 copy lives in a named variable, so the string_view handed on points at data
        // that outlives the call.
        const QByteArray utf8 = key.toUtf8();
        QTEST(xtream::seasonOrder(std::string_view(utf8.constData(), size_t(utf8.size()))), "order");
    }

    void portalReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected");
        const QString invalid = QStringLiteral("! Invalid media account response.");
        const QString unsupported =
            QStringLiteral("! This account is not supported. Ask your administrator for M3U or Xtream access.");
        // Builds one account object. id and dns are spliced in as raw JSON, so 17 is a number and
        // '17' a text. type is always quoted, and extra is appended before the closing brace.
        auto account = [](const char *id, const char *type, const char *dns, const char *extra = "") {
            return j("{'id':") + j(id) + j(",'user_type':'") + type + j("','dns_base':") + j(dns) +
                j(",'user_name':'u','user_pass':'p'") + j(extra) + "}";
        };
        auto reply = [](const QByteArray &accounts) { return j("{'accounts':[") + accounts + "]}"; };

        // user_type xui gives the type xtream and playlist gives m3u. The name is built from the
        // id, and unknown keys such as note are ignored.
        QTest::newRow("xtream account") << reply(account("17", "xui", "'http://tv.example:8080'", ",'note':'x'"))
                                        << "17|Talvo account 17|xtream|http://tv.example:8080|u|p";
        QTest::newRow("playlist account and text id")
            << reply(account("'17'", "playlist", "'https://tv.example/get.php?type=m3u'"))
            << "17|Talvo account 17|m3u|https://tv.example/get.php?type=m3u|u|p";
        // The id true becomes 1 under the same value text rules, and the address keeps its
        // surrounding spaces.
        QTest::newRow("boolean id") << reply(account("true", "xui", "'http://a.example'")) << "1|Talvo account 1|xtream|http://a.example|u|p";
        QTest::newRow("address kept with its spaces")
            << reply(account("2", "xui", "'  http://a.example/ '")) << "2|Talvo account 2|xtream|  http://a.example/ |u|p";
        QTest::newRow("two in order") << reply(account("1", "xui", "'http://a.example'") + "," +
                                               account("2", "playlist", "'http://b.example/l.m3u'"))
                                      << "1|Talvo account 1|xtream|http://a.example|u|p\n"
                                         "2|Talvo account 2|m3u|http://b.example/l.m3u|u|p";
        // An empty accounts array gives no accounts without error. A bare array, accounts that is
        // missing or not an array, or an account that is not an object, give the invalid-response
        // sentence.
        QTest::newRow("no accounts") << j("{'accounts':[]}") << "";
        QTest::newRow("bare array") << QByteArray("[]") << invalid;
        QTest::newRow("accounts an object") << j("{'accounts':{}}") << invalid;
        QTest::newRow("accounts missing") << j("{'items':[]}") << invalid;
        QTest::newRow("account not an object") << j("{'accounts':[1]}") << invalid;
        // One unsupported account spoils the whole reply, even after a valid one. user_type is
        // matched case-sensitively, and m3u itself is not an accepted type.
        QTest::newRow("xui in capitals spoils the reply")
            << reply(account("1", "xui", "'http://a.example'") + "," + account("2", "XUI", "'http://b.example'"))
            << unsupported;
        QTest::newRow("m3u type") << reply(account("1", "m3u", "'http://a.example'")) << unsupported;
        // An id that is null, an array or missing, or a password that is not a string, also makes
        // the account unsupported.
        QTest::newRow("null id") << reply(account("null", "xui", "'http://a.example'")) << unsupported;
        QTest::newRow("array id") << reply(account("[1]", "xui", "'http://a.example'")) << unsupported;
        QTest::newRow("missing id") << j("{'accounts':[{'user_type':'xui','dns_base':'http://a','user_name':'u','user_pass':'p'}]}")
                                    << unsupported;
        QTest::newRow("password a number")
            << j("{'accounts':[{'id':1,'user_type':'xui','dns_base':'http://a','user_name':'u','user_pass':5}]}")
            << unsupported;
        // The address must be HTTP or HTTPS. That check comes after the type check, so an unknown
        // type with a numeric address gets the unsupported sentence.
        QTest::newRow("address not http") << reply(account("1", "xui", "'ftp://a.example'"))
                                          << "! Enter A Complete HTTP Or HTTPS Address.";
        QTest::newRow("address a number, and an unknown type: the type is checked first")
            << reply(account("1", "other", "5")) << unsupported;
        QTest::newRow("not JSON") << QByteArray("<html>") << "json error";
    }
    void portalReply()
    {
        QFETCH(QByteArray, reply);
        QTEST(outcomeOf([&] {
                  QStringList lines;
                  // Each account becomes id|name|type|address|username|password, so every field is
                  // compared in one text.
                  for (const ManagedMediaAccount &a : parseManagedAccounts(reply))
                      lines << QStringList{a.id, a.source.name, a.source.type, a.source.address, a.source.username,
                                           a.source.password}
                                   .join(u'|');
                  return lines.join(u'\n');
              }),
              "expected");
    }
};

// QTEST_GUILESS_MAIN gives the test a main without a GUI application. The moc include supplies the
// Q_OBJECT code for a class declared in this source file.
QTEST_GUILESS_MAIN(RepliesTest)
#include "test_replies.moc"

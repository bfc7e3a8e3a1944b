// SPDX-License-Identifier: GPL-3.0-or-later
// The M3U reader, and its fast paths checked against the general ones they stand in for.
#include "catalogue/catalogue.h"
#include "catalogue/m3u_reader.h"
#include "model/errors.h"

#include <QRandomGenerator>
#include <QTest>

using namespace talvo;

namespace {

const QUrl kBase(QStringLiteral("http://tv.example/lists/main.m3u"));
// The sentence a PlayerIssue carries when a playlist needs HTTP headers. The header rows expect "!
// " followed by it.
const QString kHeaders =
    QStringLiteral("This Playlist Requires HTTP Headers. Use The Existing Orvik Mobile Player For This Source.");

// One line per entry: id|name|kind|group|image|url. A failure reads "! " and its sentence.
QString describe(const QString &playlist, const QUrl &base = kBase)
{
    try {
        const MediaList items = Catalogue::m3u(playlist, base);
        QStringList lines;
        for (const Media &m : items) {
            // The rows never spell out ext, season or url presence, so any entry that breaks these
            // expectations turns the whole result into one failure line. A row cannot pass with
            // them wrong.
            if (m.ext != u"mp4" || m.season || !m.url)
                return QStringLiteral("! unexpected ext, season or url");
            // Fields are joined in the same order as entry(), so a reader result and an expected
            // row compare as plain strings.
            lines << QStringList{m.id, m.name, m.kind, m.group, m.image, *m.url}.join(u'|');
        }
        return lines.join(u'\n');
    } catch (const PlayerIssue &issue) {
        return QStringLiteral("! ") + issue.text();
    }
}

// Builds one expected line. The id is "m3u-" plus the zero-based index among accepted entries, so
// entry(1, ...) starts "m3u-1|". Fallback names in the rows count from one instead, as in "Media
// 2" for index 1.
QString entry(int n, const QString &name, const QString &kind, const QString &group, const QString &image,
              const QString &url)
{
    return QStringList{QStringLiteral("m3u-%1").arg(n), name, kind, group, image, url}.join(u'|');
}

// Joins expected entries with the same newline describe() uses between entries.
QString lines(std::initializer_list<QString> list)
{
    return QStringList(list).join(u'\n');
}

QString describe(const m3u::Attributes &a)
{
    // An absent value prints "-", while a present empty value prints "[]". This keeps "no
    // attribute" distinct from "attribute with empty value".
    auto one = [](const std::optional<QStringView> &v) { return v ? u'[' + v->toString() + u']' : QStringLiteral("-"); };
    // The order is name, group, logo, which matches the expected column of attributeScan_data.
    return one(a.tvgName) + u' ' + one(a.groupTitle) + u' ' + one(a.tvgLogo);
}

} // namespace

// Qt data-driven test: each slot ending in _data fills rows that QTest feeds, one at a time, to
// the slot of the same name without the suffix.
class M3uTest : public QObject
{
    Q_OBJECT

private slots:
    void reader_data()
    {
        QTest::addColumn<QString>("playlist");
        QTest::addColumn<QString>("expected");

        // Two distinct .ts addresses. A .ts path with no other hint classifies as "live", as the
        // "ts is live" row shows.
        const QString a = QStringLiteral("http://cdn.example/a.ts");
        const QString b = QStringLiteral("http://cdn.example/b.ts");

        // Header and HLS.
        QTest::newRow("header after blank lines") << "\n \r\n#EXTM3U\n#EXTINF:-1,One\n" + a
                                                  << entry(0, "One", "live", "Other", "", a);
        // The header match is case-sensitive, so a lower-case "#extm3u" is refused just like HTML
        // or empty text.
        QTest::newRow("header in lower case") << "#extm3u\n#EXTINF:-1,One\n" + a
                                              << "! This Address Did Not Return M3U.";
        QTest::newRow("HTML page") << "<!DOCTYPE html><html></html>" << "! This Address Did Not Return M3U.";
        QTest::newRow("empty text") << "" << "! This Address Did Not Return M3U.";
        // Once an HLS tag appears, segments are not listed. The result is a single "hls" entry
        // named "Live Stream" in group "Live" that points back at the base address.
        QTest::newRow("HLS media playlist")
            << "#EXTM3U\n#EXT-X-VERSION:3\n#EXTINF:10,\nseg1.ts\n#EXTINF:10,Two\nhttp://cdn.example/seg2.ts"
            << "hls|Live Stream|live|Live||http://tv.example/lists/main.m3u";
        // The HLS mark is found anywhere in the text, even inside a comment line that follows
        // ordinary entries.
        QTest::newRow("HLS mark anywhere") << "#EXTM3U\n#EXTINF:-1,One\n" + a + "\n# note: #EXT-X-STREAM-INF"
                                           << "hls|Live Stream|live|Live||http://tv.example/lists/main.m3u";

        // Titles.
        QTest::newRow("quoted comma in tvg-name")
            << "#EXTM3U\n#EXTINF:-1 tvg-name=\"Doe, John\" tvg-logo=\"http://i/1.png\" group-title=\"News\",John Doe\n" + a
            << entry(0, "John Doe", "live", "News", "http://i/1.png", a);
        // Commas inside single quotes are protected too, and a double quote inside a single-quoted
        // value does not close it. The title is everything after the first unquoted comma, later
        // commas included.
        QTest::newRow("single-quoted comma")
            << "#EXTM3U\n#EXTINF:-1 tvg-name='a,\"b' group-title='x,y',Title, with comma\n" + a
            << entry(0, "Title, with comma", "live", "x,y", "", a);
        // With no comma, the title falls back to tvg-name. Without either, it falls back to "Media
        // N" with N counted from one.
        QTest::newRow("no comma: title from tvg-name")
            << "#EXTM3U\n#EXTINF:-1 tvg-name=\"From Name\" group-title=\"G\"\n" + a
            << entry(0, "From Name", "live", "G", "", a);
        QTest::newRow("no comma, no tvg-name") << "#EXTM3U\n#EXTINF:-1 group-title=\"G\"\n" + a
                                               << entry(0, "Media 1", "live", "G", "", a);
        // A comma followed by nothing gives an empty title, which goes straight to "Media 1"
        // without consulting tvg-name.
        QTest::newRow("ends in a comma") << "#EXTM3U\n#EXTINF:-1 tvg-name=\"Name\",\n" + a
                                         << entry(0, "Media 1", "live", "Other", "", a);
        // Spaces after the comma are part of the title and are not trimmed.
        QTest::newRow("two spaces after the comma kept") << "#EXTM3U\n#EXTINF:-1,  Two Spaces\n" + a
                                                         << entry(0, "  Two Spaces", "live", "Other", "", a);
        // An unclosed quote runs to the end of the line, so the only comma is hidden. The
        // half-read tvg-name is not used either.
        QTest::newRow("unclosed quote hides every comma")
            << "#EXTM3U\n#EXTINF:-1 tvg-name=\"abc,Title\n" + a << entry(0, "Media 1", "live", "Other", "", a);
        QTest::newRow("duration only") << "#EXTM3U\n#EXTINF:-1\n" + a << entry(0, "Media 1", "live", "Other", "", a);

        // Attributes.
        QTest::newRow("names in any case, single quotes, second group wins")
            << "#EXTM3U\n#EXTINF:-1 TVG-LOGO='http://i/L.png' Group-Title=\"First\" group-title = 'Second',T\n" + a
            << entry(0, "T", "live", "Second", "http://i/L.png", a);
        // A present but empty group-title gives an empty group, not the "Other" default.
        QTest::newRow("empty values") << "#EXTM3U\n#EXTINF:-1 tvg-logo=\"\" group-title='',T\n" + a
                                      << entry(0, "T", "live", "", "", a);
        QTest::newRow("Unicode text in values")
            << "#EXTM3U\n#EXTINF:-1 tvg-name=\"Ünïcödé\" group-title=\"أخبار\",Ünïcödé\n" + a
            << entry(0, "Ünïcödé", "live", "أخبار", "", a);
        // A non-ASCII letter glued before group-title makes it a different, longer name, so the
        // group stays "Other". tvg-logo on the same line is still read.
        QTest::newRow("letter outside ASCII before a name lengthens it")
            << "#EXTM3U\n#EXTINF:-1 ñgroup-title=\"X\" tvg-logo=\"L\",T\n" + a << entry(0, "T", "live", "Other", "L", a);
        // A no-break space counts as whitespace around the equals sign.
        QTest::newRow("no-break space before equals")
            << "#EXTM3U\n#EXTINF:-1 group-title\u00A0=\"Spaced\",T\n" + a << entry(0, "T", "live", "Spaced", "", a);

        // Groups.
        QTest::newRow("EXTGRP before EXTINF is overridden")
            << "#EXTM3U\n#EXTGRP:Early\n#EXTINF:-1,One\n" + a + "\n#EXTGRP:Early\n#EXTINF:-1 group-title=\"G\",Two\n" + b
            << lines({entry(0, "One", "live", "Other", "", a), entry(1, "Two", "live", "G", "", b)});
        // An EXTGRP between EXTINF and the stream line replaces group-title. Its leading space
        // survives, while the trailing space is lost to line trimming.
        QTest::newRow("EXTGRP after EXTINF sets the group")
            << "#EXTM3U\n#EXTINF:-1 group-title=\"G\",One\n#EXTGRP: Late \n" + a
            << entry(0, "One", "live", " Late", "", a);
        // An empty EXTGRP still overrides, giving an empty group.
        QTest::newRow("empty EXTGRP") << "#EXTM3U\n#EXTINF:-1,One\n#EXTGRP:\n" + a << entry(0, "One", "live", "", "", a);
        // A stream line needs no EXTINF; it gets "Media N" and group "Other".
        QTest::newRow("stream line without EXTINF") << "#EXTM3U\n" + a << entry(0, "Media 1", "live", "Other", "", a);
        // The attributes from one EXTINF are cleared once a stream line uses them, so the next
        // bare line gets defaults.
        QTest::newRow("pending entry resets after use")
            << "#EXTM3U\n#EXTINF:-1 tvg-logo=\"L\" group-title=\"G\",One\n" + a + "\n" + b
            << lines({entry(0, "One", "live", "G", "L", a), entry(1, "Media 2", "live", "Other", "", b)});

        // Stream lines.
        QTest::newRow("relative file name") << "#EXTM3U\n#EXTINF:-1,R\nchannel 1.ts"
                                            << entry(0, "R", "live", "Other", "", "http://tv.example/lists/channel%201.ts");
        // Dot segments are resolved against the base. The .mkv extension makes the entry a movie.
        QTest::newRow("relative path") << "#EXTM3U\n#EXTINF:-1,R\n/streams/../video/2.mkv"
                                       << entry(0, "R", "movie", "Other", "", "http://tv.example/video/2.mkv");
        // A reference starting with "//" keeps its own host but takes the scheme of the base.
        QTest::newRow("network-path reference") << "#EXTM3U\n//other.example/x.ts"
                                                << entry(0, "Media 1", "live", "Other", "", "http://other.example/x.ts");
        // The host is written back in lower case while the path keeps its capitals.
        QTest::newRow("host written in capitals") << "#EXTM3U\nhttp://CDN.Example:8080/Live/A.ts"
                                                  << entry(0, "Media 1", "live", "Other", "", "http://cdn.example:8080/Live/A.ts");
        // Lines with other schemes, or with a capitalised scheme, are skipped without consuming
        // the pending EXTINF. The pending title and group therefore land on the next accepted
        // line.
        QTest::newRow("rtmp and capital scheme skipped, title carries over")
            << "#EXTM3U\n#EXTINF:-1 group-title=\"G\",Kept\nrtmp://cdn.example/a\nHTTP://cdn.example/b.ts\n" + a
            << entry(0, "Kept", "live", "G", "", a);
        // Repeated addresses are not merged; each gets its own id and fallback number.
        QTest::newRow("same address twice") << "#EXTM3U\n" + a + "\n" + a
                                            << lines({entry(0, "Media 1", "live", "Other", "", a),
                                                      entry(1, "Media 2", "live", "Other", "", a)});
        // Skipped lines take no id and no "Media N" number; both count accepted lines only.
        QTest::newRow("ids count accepted lines only")
            << "#EXTM3U\nftp://x/1\n" + a + "\nmailto:x@y\n#EXTINF:-1,Two\n" + b
            << lines({entry(0, "Media 1", "live", "Other", "", a), entry(1, "Two", "live", "Other", "", b)});
        // Each line is trimmed at both ends, but the title still starts right after the comma.
        // "#EXTINF:-1 , Title  " therefore gives " Title".
        QTest::newRow("lines trimmed") << "#EXTM3U\n  #EXTINF:-1 , Title  \n\t" + a + " \t"
                                       << entry(0, " Title", "live", "Other", "", a);

        // Headers.
        QTest::newRow("pipe with header settings") << "#EXTM3U\n#EXTINF:-1,One\n" + a + "|User-Agent=Player" << "! " + kHeaders;
        // An EXTVLCOPT line setting an http- option fails the read the same way a "|" suffix does.
        QTest::newRow("EXTVLCOPT http option") << "#EXTM3U\n#EXTINF:-1,One\n#EXTVLCOPT:http-user-agent=Player\n" + a
                                               << "! " + kHeaders;
        // The http option still fails the read after the line that follows it is skipped. The flag
        // is not cleared by skipping.
        QTest::newRow("EXTVLCOPT before a skipped line still counts")
            << "#EXTM3U\n#EXTVLCOPT:http-referrer=x\nrtmp://cdn/a\n" + b << "! " + kHeaders;
        // EXTVLCOPT options outside http- do not affect the result.
        QTest::newRow("other EXTVLCOPT ignored") << "#EXTM3U\n#EXTVLCOPT:network-caching=1000\n" + a
                                                 << entry(0, "Media 1", "live", "Other", "", a);
        // A "|" only matters on a line the reader accepts; on a skipped rtmp line it is ignored.
        QTest::newRow("pipe on a skipped line ignored") << "#EXTM3U\nrtmp://cdn/a|x=1\n" + a
                                                        << entry(0, "Media 1", "live", "Other", "", a);
        // Entries read before the header requirement are discarded; the whole read fails.
        QTest::newRow("headers fail even after good entries")
            << "#EXTM3U\n" + a + "\n" + b + "|Referer=x" << "! " + kHeaders;

        // Classification.
        QTest::newRow("path with series") << "#EXTM3U\nhttp://cdn.example/series/u/p/1.ts"
                                          << entry(0, "Media 1", "episode", "Other", "", "http://cdn.example/series/u/p/1.ts");
        // The "series" path segment matches regardless of case.
        QTest::newRow("path with SERIES in capitals")
            << "#EXTM3U\nhttp://cdn.example/SERIES/1.ts"
            << entry(0, "Media 1", "episode", "Other", "", "http://cdn.example/SERIES/1.ts");
        // "series" only counts as a whole segment between slashes, never inside one.
        QTest::newRow("series only as a word between slashes")
            << "#EXTM3U\nhttp://cdn.example/myseries/1.ts"
            << entry(0, "Media 1", "live", "Other", "", "http://cdn.example/myseries/1.ts");
        QTest::newRow("group TV Shows") << "#EXTM3U\n#EXTINF:-1 group-title=\"TV Shows\",S\n" + a
                                        << entry(0, "S", "episode", "TV Shows", "", a);
        // A series word in the group outranks a "live" path segment.
        QTest::newRow("group Live Series beats live path")
            << "#EXTM3U\n#EXTINF:-1 group-title=\"Live Series\",S\nhttp://cdn.example/live/1.ts"
            << entry(0, "S", "episode", "Live Series", "", "http://cdn.example/live/1.ts");
        // A "live" path segment outranks a film word in the group, giving live even with an .mp4
        // ending.
        QTest::newRow("live path beats film group")
            << "#EXTM3U\n#EXTINF:-1 group-title=\"VOD\",S\nhttp://cdn.example/live/1.mp4"
            << entry(0, "S", "live", "VOD", "", "http://cdn.example/live/1.mp4");
        QTest::newRow("group VOD") << "#EXTM3U\n#EXTINF:-1 group-title=\"VOD\",S\n" + a
                                   << entry(0, "S", "movie", "VOD", "", a);
        // A "movie" path segment classifies as movie even with a .ts ending.
        QTest::newRow("movie path") << "#EXTM3U\nhttp://cdn.example/movie/1.ts"
                                    << entry(0, "Media 1", "movie", "Other", "", "http://cdn.example/movie/1.ts");
        // The extension check ignores case.
        QTest::newRow("MKV in capitals") << "#EXTM3U\nhttp://cdn.example/a/Film.MKV"
                                         << entry(0, "Media 1", "movie", "Other", "", "http://cdn.example/a/Film.MKV");
        // The path is percent-decoded before segment matching, so "%2Fseries%2F" counts as a
        // series segment. The url itself stays escaped.
        QTest::newRow("escaped path decoded first")
            << "#EXTM3U\nhttp://cdn.example/a%2Fseries%2Fb.ts"
            << entry(0, "Media 1", "episode", "Other", "", "http://cdn.example/a%2Fseries%2Fb.ts");
        // The extension comes from the path, so ".ts" in the query does not override ".webm".
        QTest::newRow("extension before the query") << "#EXTM3U\nhttp://cdn.example/a.webm?token=1.ts"
                                                    << entry(0, "Media 1", "movie", "Other", "", "http://cdn.example/a.webm?token=1.ts");
        QTest::newRow("ts is live") << "#EXTM3U\n" + a << entry(0, "Media 1", "live", "Other", "", a);
        // Group words in Arabic script are recognised for series as well as for films.
        QTest::newRow("Arabic series word") << "#EXTM3U\n#EXTINF:-1 group-title=\"مسلسلات رمضان\",S\n" + a
                                            << entry(0, "S", "episode", "مسلسلات رمضان", "", a);
        QTest::newRow("Arabic film word") << "#EXTM3U\n#EXTINF:-1 group-title=\"افلام عربية\",S\n" + a
                                          << entry(0, "S", "movie", "افلام عربية", "", a);
        // Film words must stand as whole words within the group, not as part of a longer word.
        QTest::newRow("films inside a word do not count")
            << "#EXTM3U\n#EXTINF:-1 group-title=\"Filmstars\",S\n" + a << entry(0, "S", "live", "Filmstars", "", a);
        QTest::newRow("season singular and plural") << "#EXTM3U\n#EXTINF:-1 group-title=\"Season 2\",S\n" + a
                                                    << entry(0, "S", "episode", "Season 2", "", a);
        // Matching accepts the hyphenated form "TV-Show" as a series word.
        QTest::newRow("tv-show spelled with a hyphen")
            << "#EXTM3U\n#EXTINF:-1 group-title=\"Kids TV-Show\",S\n" + a << entry(0, "S", "episode", "Kids TV-Show", "", a);

        // Nothing playable.
        QTest::newRow("only tags and comments") << "#EXTM3U\n#EXTINF:-1,One\n# comment\n#EXTGRP:G\n"
                                                << "! No Playable Media Found.";
        // "No Playable Media Found." is distinct from the not-M3U message and is reached when the
        // header is present but no line is accepted.
        QTest::newRow("only skipped lines") << "#EXTM3U\nrtmp://cdn/a\nudp://@239.0.0.1:1234"
                                            << "! No Playable Media Found.";
    }
    void reader()
    {
        QFETCH(QString, playlist);
        // QTEST compares against the "expected" column of the current row.
        QTEST(describe(playlist), "expected");
    }

    // Every separator the reader must treat as a line break, including the Unicode NEL, line
    // separator and paragraph separator.
    void lineBreaks_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::newRow("LF") << QStringLiteral("\n");
        QTest::newRow("CR LF") << QStringLiteral("\r\n");
        QTest::newRow("CR") << QStringLiteral("\r");
        QTest::newRow("VT") << QStringLiteral("\v");
        QTest::newRow("FF") << QStringLiteral("\f");
        QTest::newRow("NEL") << QString(QChar(0x85));
        QTest::newRow("LINE SEPARATOR") << QString(QChar(0x2028));
        QTest::newRow("PARAGRAPH SEPARATOR") << QString(QChar(0x2029));
    }
    void lineBreaks()
    {
        QFETCH(QString, separator);
        // The same five lines are joined by each separator in turn. CR LF must count as one break
        // so both entries still come out in order.
        const QString playlist = QStringList{QStringLiteral("#EXTM3U"), QStringLiteral("#EXTINF:-1 group-title=\"G\",One"),
                                             QStringLiteral("http://cdn.example/1.ts"), QStringLiteral("#EXTINF:-1,Two"),
                                             QStringLiteral("http://cdn.example/2.mp4")}
                                     .join(separator);
        QCOMPARE(describe(playlist), lines({entry(0, "One", "live", "G", "", "http://cdn.example/1.ts"),
                                            entry(1, "Two", "movie", "Other", "", "http://cdn.example/2.mp4")}));
    }

    // The vector search finds each break at every position of a block and in the tail.
    void nextLineBreakAtEveryOffset()
    {
        // The code units nextLineBreak must stop at; a lone CR and the CR LF pair both start with
        // 0x0D.
        const char16_t breaks[] = {0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0x2028, 0x2029};
        // Characters that are not breaks, including code units close in value to break values,
        // none of which may stop the search.
        const char16_t others[] = {0x09, 0x0E, 0x20, 0x84, 0x86, 0x2027, 0x202A, 0x200A, 0x8A0A, 0xFF0D, 0x0D0A, u'x'};
        // Lengths from 1 to 40 place breaks both in whole blocks and in the leftover tail.
        for (int length = 1; length <= 40; ++length) {
            for (char16_t filler : others) {
                std::u16string text(size_t(length), filler);
                // With no break anywhere, the search returns the end pointer.
                QCOMPARE(m3u::nextLineBreak(text.data(), text.data() + length), text.data() + length);
                for (char16_t b : breaks) {
                    // The single break sits at each offset in turn, and the search must report
                    // exactly that offset.
                    for (int at = 0; at < length; ++at) {
                        std::u16string withBreak = text;
                        withBreak[size_t(at)] = b;
                        const char16_t *found = m3u::nextLineBreak(withBreak.data(), withBreak.data() + length);
                        QCOMPARE(found - withBreak.data(), qptrdiff(at));
                    }
                }
            }
        }
    }

    void attributeScan_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("expected");
        QTest::newRow("typical") << "#EXTINF:-1 tvg-id=\"x.1\" tvg-name=\"N\" tvg-logo=\"L\" group-title=\"G\""
                                 << "[N] [G] [L]";
        QTest::newRow("spaces around equals") << "tvg-name \t= \"A\"" << "[A] - -";
        QTest::newRow("glued to the previous value") << "tvg-name=\"A\"group-title=\"B\"" << "[A] [B] -";
        // An unterminated value does not stop the search; a later well-formed attribute is still
        // found.
        QTest::newRow("unterminated value, later match found") << "tvg-name=\"A group-title='B'" << "- [B] -";
        QTest::newRow("value in the other quotes") << "tvg-logo='a\"b'" << "- - [a\"b]";
        // An unquoted value is not taken, but the search continues to the next attribute.
        QTest::newRow("no quote after equals") << "tvg-name=A group-title=\"G\"" << "- [G] -";
        // Names must match whole: extra characters before or after make a different name.
        QTest::newRow("longer name") << "xtvg-name=\"A\" tvg-name-x=\"B\"" << "- - -";
        QTest::newRow("prefix joined to the name") << "#EXTINF:-1 x-tvg-name=\"A\" group-title_=\"B\"" << "- - -";
        QTest::newRow("later value wins") << "tvg-logo=\"1\" TVG-LOGO='2'" << "- - [2]";
        QTest::newRow("empty value") << "group-title=\"\"" << "- [] -";
    }
    // Every row here must be decided by the scan, since an empty optional fails QVERIFY, and the
    // scan must match the regular-expression result.
    void attributeScan()
    {
        QFETCH(QString, part);
        QFETCH(QString, expected);
        QCOMPARE(describe(m3u::attributesByPattern(part)), expected);
        const std::optional<m3u::Attributes> scanned = m3u::attributesByScan(part);
        QVERIFY(scanned);
        QCOMPARE(describe(*scanned), expected);
    }

    // Random texts over the characters that matter to the pattern: wherever the scan decides,
    // it agrees with the regular expression, and the combined reader always does.
    void attributeScanAgreesWithPattern()
    {
        // Whole characters only: text decoded from UTF-8 never holds a lone surrogate.
        const QStringList alphabet = QString::fromUtf8("tvgTVG-_name=\"' \t,9é\u00A0\u2003ЖjoLOGO١\u0301").split(QString());
        // Splitting on an empty string yields empty strings at both ends, dropped here. It also
        // splits by UTF-16 code unit, so only characters that fit in one unit stay whole, which is
        // why the two characters outside that range are added separately below.
        QStringList characters;
        for (const QString &c : alphabet)
            if (!c.isEmpty())
                characters << c;
        characters << QString::fromUtf8("😀") << QString::fromUtf8("𝐀");
        // The mixed-case "TVG-Name" exercises case-insensitive name matching.
        const QStringList names{QStringLiteral("tvg-name"), QStringLiteral("group-title"), QStringLiteral("tvg-logo"),
                                QStringLiteral("TVG-Name")};
        // The fixed seed makes every run draw the same texts, so a failing text can be reproduced.
        QRandomGenerator random(20240611);
        int decided = 0;
        for (int round = 0; round < 30000; ++round) {
            QString part;
            // bounded() excludes its upper limit, so a text has 1 to 7 pieces and each piece has 0
            // to 5 random characters.
            const int pieces = random.bounded(1, 8);
            for (int p = 0; p < pieces; ++p) {
                // About one piece in three starts with a real attribute name, so matches occur
                // often.
                if (random.bounded(3) == 0)
                    part += names[random.bounded(names.size())];
                const int length = random.bounded(0, 6);
                for (int i = 0; i < length; ++i)
                    part += characters[random.bounded(characters.size())];
            }
            const QString byPattern = describe(m3u::attributesByPattern(part));
            // The scan may decline by returning nothing; only decided texts are compared and
            // counted.
            if (const std::optional<m3u::Attributes> scanned = m3u::attributesByScan(part)) {
                ++decided;
                QVERIFY2(describe(*scanned) == byPattern, qPrintable(part));
            }
            // The combined entry point must equal the pattern on every text, whether or not the
            // scan decided.
            QVERIFY2(describe(m3u::attributes(part)) == byPattern, qPrintable(part));
        }
        // Guards against a scan that agrees only by declining almost everything.
        QVERIFY(decided > 5000); // the scan decides the common cases
    }

    void plainAddresses_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("plain");
        // Rows marked true must be taken by the fast path. Rows marked false are left to the
        // general QUrl path, which may still accept them.
        QTest::newRow("typical") << "http://tv.example:8080/live/user/pass/12345.ts" << true;
        QTest::newRow("https with query and fragment") << "https://cdn.example/a/b.m3u8?token=x&y=1#t=5" << true;
        QTest::newRow("dotted quad") << "http://192.168.1.20:25461/movie/u/p/7.mkv" << true;
        QTest::newRow("no path") << "http://cdn.example" << true;
        QTest::newRow("marks in the path") << "http://cdn.example/a!$&'()*+,;=:@-._~/b" << true;
        QTest::newRow("capital host") << "http://CDN.example/a" << false;
        QTest::newRow("escape") << "http://cdn.example/a%20b" << false;
        QTest::newRow("space") << "http://cdn.example/a b" << false;
        QTest::newRow("dot segment") << "http://cdn.example/a/../b" << false;
        QTest::newRow("dot segment at the end") << "http://cdn.example/a/." << false;
        QTest::newRow("user") << "http://me@cdn.example/" << false;
        QTest::newRow("short numeric host") << "http://127.1/" << false;
        QTest::newRow("hex numeric host") << "http://0x7f.0.0.1/" << false;
        QTest::newRow("octet with a leading zero") << "http://010.0.0.1/" << false;
        QTest::newRow("port with a leading zero") << "http://cdn.example:080/" << false;
        QTest::newRow("empty port") << "http://cdn.example:/" << false;
        QTest::newRow("second hash") << "http://cdn.example/a#b#c" << false;
        QTest::newRow("capital scheme") << "HTTP://cdn.example/" << false;
        QTest::newRow("trailing dot in host") << "http://cdn.example./a" << false;
        QTest::newRow("hyphen at label start") << "http://-cdn.example/a" << false;
        QTest::newRow("non-ASCII host") << "http://bücher.example/a" << false;
        QTest::newRow("braces") << "http://cdn.example/{a}" << false;
    }
    void plainAddresses()
    {
        QFETCH(QString, line);
        QFETCH(bool, plain);
        // begin and end receive the span of the path within the line; they are only checked when
        // the line is plain.
        qsizetype begin = 0;
        qsizetype end = 0;
        QCOMPARE(m3u::isPlainAddress(line, begin, end), plain);
        // A plain line is an address QUrl accepts and writes back unchanged, with that path.
        const std::optional<m3u::StreamAddress> general = m3u::resolveByUrl(line, kBase);
        // Only the plain direction is checked: for such lines, the QUrl result must echo the text
        // and give the lower-cased path span.
        if (plain) {
            QVERIFY(general);
            QCOMPARE(general->text, line);
            QCOMPARE(general->lowerPath, line.sliced(begin, end - begin).toLower());
        }
    }

    // Random lines built from address-like pieces: whenever the fast path takes a line, QUrl
    // accepts it too and writes it back unchanged, with the same path.
    void plainAddressesAgreeWithUrl()
    {
        // Schemes are repeated to weight http and https, with a capital scheme, a single slash,
        // another scheme and no scheme mixed in.
        const QStringList schemes{"http://", "https://", "http://", "https://", "HTTP://", "http:/", "ftp://", ""};
        // Hosts mix well-formed names and quads with out-of-range octets, short quads, capitals,
        // underscores, a trailing dot and an empty label.
        const QStringList hosts{"cdn.example", "a", "1.2.3.4", "255.255.255.255", "256.1.1.1", "1.2.3", "a-b.c_d",
                                "x--y.example", "0.0.0.0", "ab.", "CDN.example", "1e.example", "9.example", "a..b"};
        // Ports include the edges of the port range, one past it, zero, a leading zero and an
        // empty port.
        const QStringList ports{"", ":80", ":8080", ":65535", ":65536", ":0", ":08", ":"};
        // Extra slashes, dots and question marks raise the chance of dot segments, queries and
        // fragments.
        const QString pathChars = QStringLiteral("abcXYZ019-._~!$&'()*+,;=:@/////......??#");
        const QString otherChars = QStringLiteral("%# []{}|\\^`\"<>é");
        QRandomGenerator random(7);
        int plainCount = 0;
        for (int round = 0; round < 40000; ++round) {
            QString line = schemes[random.bounded(schemes.size())] + hosts[random.bounded(hosts.size())] +
                ports[random.bounded(ports.size())];
            const int length = random.bounded(0, 14);
            for (int i = 0; i < length; ++i) {
                // About one character in twenty comes from characters that need escaping or that
                // QUrl may rewrite.
                const QString &from = random.bounded(20) == 0 ? otherChars : pathChars;
                line += from[random.bounded(from.size())];
            }
            qsizetype begin = 0;
            qsizetype end = 0;
            // Only lines the fast path takes are checked against QUrl; the rest are skipped.
            if (!m3u::isPlainAddress(line, begin, end))
                continue;
            ++plainCount;
            const QUrl parsed(line);
            QVERIFY2(parsed.isValid(), qPrintable(line));
            // An absolute line resolved against the base must come out the same, matching what the
            // reader does.
            const QUrl absolute = kBase.resolved(parsed);
            QVERIFY2(absolute.toString(QUrl::FullyEncoded) == line, qPrintable(line));
            // Plain lines hold no escapes, so the decoded path must equal the raw slice between
            // begin and end.
            QVERIFY2(absolute.path(QUrl::FullyDecoded) == line.sliced(begin, end - begin), qPrintable(line));
        }
        // Makes sure enough random lines reach the fast path for the comparison to mean something.
        QVERIFY2(plainCount > 1000, qPrintable(QString::number(plainCount))); // the sample exercises the fast path
    }
};

// QTEST_GUILESS_MAIN supplies main() without a GUI application. The included .moc file is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(M3uTest)
#include "test_m3u.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The browser's list model, the section counts and the form's text helpers.
#include "state/media_list_model.h"
#include "ui/library_model.h"
#include "ui/search_keys.h"
#include "ui/section_count.h"
#include "ui/ui_support.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace talvo;

namespace {

// Builds a Media that carries the name in both of its first two fields, with the given kind
// (default "live") and category; the remaining fields are empty.
Media entry(const QString &name, const QString &group, const QString &kind = QStringLiteral("live"))
{
    return Media{name, name, kind, group, QString(), std::nullopt, QStringLiteral("mp4"), std::nullopt};
}

// One browser's worth of entries: categories in mixed case, with accents, an empty one and one
// that is itself called "All".
MediaList browserRows()
{
    // Eleven entries; the one at index 2, "Nèws Paris", is read back in modelRolesAndChanges.
    return {
        entry("BBC News", "News"),      entry("NEWS 24", "News"),   entry("Nèws Paris", "News"),
        entry("Morning news", "Local"), entry("Newsround", "Kids"), entry("Sport One", "Sports"),
        entry("Sportsnet", "sports"),   entry("No Category", ""),   entry("Everything", "All"),
        entry("Café Crème", "Écran"),   entry("Weather ", "Local"),
    };
}

// Reads NameRole row by row, so comparing the list checks both which entries are shown and their
// order.
QStringList namesOf(const LibraryModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.append(model.data(model.index(row), MediaListModel::NameRole).toString());
    return names;
}

} // namespace

class LibraryModelTest : public QObject
{
    Q_OBJECT

private slots:
    // Pins the default locale to US English so countText gives "1,234"-style numbers whatever the
    // machine's setting; countsInTheUsersLocale changes it and then sets it back.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Every case is added twice, once with the default immediate limit and once with a limit of 0,
    // and both must give the same names in the same order.
    void filter_data()
    {
        QTest::addColumn<bool>("onWorker");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");

        const QStringList all{"BBC News",   "NEWS 24",    "Nèws Paris", "Morning news",
                              "Newsround",  "Sport One",  "Sportsnet",  "No Category",
                              "Everything", "Café Crème", "Weather "};
        for (const bool onWorker : {false, true}) {
            const char *mode = onWorker ? " (worker)" : "";
            QTest::addRow("everything%s", mode) << onWorker << "All"
                                                << "" << all;
            // "news" misses "Nèws Paris" because accents are not folded away, while NEWS and News
            // match because letter case is folded.
            QTest::addRow("letter case ignored, accents kept%s", mode)
                << onWorker << "All"
                << "news" << QStringList{"BBC News", "NEWS 24", "Morning news", "Newsround"};
            QTest::addRow("search in capitals%s", mode)
                << onWorker << "All"
                << "NEWS" << QStringList{"BBC News", "NEWS 24", "Morning news", "Newsround"};
            QTest::addRow("accented search finds only the accented name%s", mode)
                << onWorker << "All"
                << "nèws" << QStringList{"Nèws Paris"};
            QTest::addRow("accented capital matches small accented letter%s", mode)
                << onWorker << "All"
                << "CAFÉ" << QStringList{"Café Crème"};
            QTest::addRow("accent typed as e + combining accent%s", mode)
                << onWorker << "All" << QString::fromUtf8("cre\u0300me") << QStringList{"Café Crème"};
            // A lone space finds every name with a space in it; "Newsround", "Sportsnet" and
            // "Everything" have none.
            QTest::addRow("a space keeps names with a space%s", mode)
                << onWorker << "All"
                << " " << QStringList{"BBC News",  "NEWS 24",     "Nèws Paris", "Morning news",
                                      "Sport One", "No Category", "Café Crème", "Weather "};
            // "news " matches only "NEWS 24": in "BBC News" and "Morning news" the word ends the
            // name, and "Newsround" has no space after it.
            QTest::addRow("trailing space is not trimmed%s", mode) << onWorker << "All"
                                                                   << "news " << QStringList{"NEWS 24"};
            QTest::addRow("trailing space matches a name ending in one%s", mode)
                << onWorker << "All"
                << "weather " << QStringList{"Weather "};
            QTest::addRow("category alone%s", mode) << onWorker << "News"
                                                    << "" << QStringList{"BBC News", "NEWS 24", "Nèws Paris"};
            QTest::addRow("category is case-sensitive%s", mode) << onWorker << "sports"
                                                                << "" << QStringList{"Sportsnet"};
            QTest::addRow("category and search together%s", mode) << onWorker << "Local"
                                                                  << "news" << QStringList{"Morning news"};
            QTest::addRow("category and search, nothing in common%s", mode) << onWorker << "Sports"
                                                                            << "news" << QStringList{};
            // The empty category selects only the entry whose category is empty, not every entry.
            QTest::addRow("the empty category%s", mode) << onWorker << ""
                                                        << "" << QStringList{"No Category"};
            // "All" already means every entry, so "Everything", whose own category is "All", is
            // found here only through the search "every".
            QTest::addRow("a category called All means every entry%s", mode)
                << onWorker << "All"
                << "every" << QStringList{"Everything"};
            QTest::addRow("unknown category%s", mode) << onWorker << "Films"
                                                      << "" << QStringList{};
            // "Newsround" is in the category "Kids", but the search looks only at names, so
            // nothing matches.
            QTest::addRow("only the name is searched%s", mode) << onWorker << "All"
                                                               << "kids" << QStringList{};
        }
    }

    // The spy is attached after the first load has settled, so only changes caused by the search
    // and the category are counted. countChanged must then stay silent exactly when the filter
    // keeps all eleven entries.
    void filter()
    {
        QFETCH(bool, onWorker);
        QFETCH(QString, group);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);

        LibraryModel model;
        // A limit of 0 moves the filtering to a worker, so results arrive later and pending() has
        // to be polled through the event loop.
        if (onWorker)
            model.setImmediateLimit(0);
        // Checks that every change the model makes is consistent with the item-model contract, and
        // reports a breach as a QtTest failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(browserRows());
        QTRY_VERIFY(!model.pending());
        QSignalSpy counts(&model, &LibraryModel::countChanged);
        model.setSearch(search);
        model.setGroup(group);
        QTRY_VERIFY(!model.pending());

        QCOMPARE(namesOf(model), expected);
        QCOMPARE(model.count(), expected.size());
        // The count text is the count in the default locale's number format followed by " Titles".
        QCOMPARE(model.countText(), QLocale().toString(expected.size()) + " Titles");
        QCOMPARE(counts.isEmpty(), expected.size() == browserRows().size());
    }

    // "All" always comes first, followed by each distinct category in code-point order. For that
    // reason capitals come before small letters, "Season 10" comes before "Season 2", and É comes
    // after Z. A real "All" category and the empty one are kept as entries of their own.
    void categories_data()
    {
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("none") << QStringList{} << QStringList{"All"};
        QTest::newRow("distinct, capitals before small letters")
            << QStringList{"news", "Sports", "News", "news", "Action"}
            << QStringList{"All", "Action", "News", "Sports", "news"};
        QTest::newRow("no numeric awareness") << QStringList{"Season 2", "Season 10", "Season 1"}
                                              << QStringList{"All", "Season 1", "Season 10", "Season 2"};
        QTest::newRow("empty and All are categories")
            << QStringList{"B", "", "All"} << QStringList{"All", "", "All", "B"};
        QTest::newRow("accented letters after plain ones")
            << QStringList{"Écran", "Zoo", "Eau"} << QStringList{"All", "Eau", "Zoo", "Écran"};
        // U+FF21 (fullwidth A) is below U+1F600 (an emoji) as code points, though not as UTF-16.
        QTest::newRow("code points, not UTF-16 units")
            << QStringList{QString::fromUcs4(U"\U0001F600"), QString::fromUcs4(U"\uFF21")}
            << QStringList{"All", QString::fromUcs4(U"\uFF21"), QString::fromUcs4(U"\U0001F600")};
        // The decomposed "E" with an acute accent is expected after both "Eb" and "Ez".
        QTest::newRow("decomposed accent sorts as composed")
            << QStringList{"Ez", QString::fromUtf8("E\u0301a"), "Eb"}
            << QStringList{"All", "Eb", "Ez", QString::fromUtf8("E\u0301a")};
    }
    void categories()
    {
        QFETCH(QStringList, groups);
        QFETCH(QStringList, expected);

        MediaList rows;
        for (const QString &group : groups)
            rows.append(entry("Name", group));
        LibraryModel model;
        QSignalSpy changed(&model, &LibraryModel::categoriesChanged);
        model.setRows(rows);
        QCOMPARE(model.categories(), expected);
        // categoriesChanged fires once when the list differs from the starting {"All"}, and not at
        // all when the rows add no category.
        QCOMPARE(changed.size(), expected == QStringList{"All"} ? 0 : 1);
    }

    // An empty kind list takes every row. Otherwise kinds must match exactly, so "Live" takes only
    // L1, and the source order is kept.
    void sectionRows_data()
    {
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("every kind") << QStringList{} << QStringList{"c1", "m1", "s1", "e1", "c2", "x1", "L1"};
        QTest::newRow("live") << QStringList{"live"} << QStringList{"c1", "c2"};
        QTest::newRow("series with its episodes")
            << QStringList{"series", "episode"} << QStringList{"s1", "e1"};
        QTest::newRow("kind is case-sensitive") << QStringList{"Live"} << QStringList{"L1"};
    }
    void sectionRows()
    {
        QFETCH(QStringList, kinds);
        QFETCH(QStringList, expected);

        const MediaList items{entry("c1", "A", "live"),   entry("m1", "A", "movie"),
                              entry("s1", "B", "series"), entry("e1", "B", "episode"),
                              entry("c2", "C", "live"),   entry("x1", "C", "radio"),
                              entry("L1", "D", "Live")};
        MediaListModel source;
        source.setItems(items);
        LibraryModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The model copies the matching rows: replacing the source's items afterwards leaves what
        // it shows unchanged.
        model.takeRows(&source, kinds);
        QCOMPARE(namesOf(model), expected);

        // The browser keeps what it was given: a later library does not reach it.
        source.setItems({entry("new", "A", "live")});
        QCOMPARE(namesOf(model), expected);
    }

    // On a worker, whatever order the answers come in, the grid only ever shows the answer to the
    // request that is current at that moment, and ends on the last one.
    void onlyTheNewestResultShows()
    {
        // 20,000 copies of the eleven browser rows make 220,000 rows, so requests are replaced
        // while earlier answers are still coming.
        MediaList many;
        for (int i = 0; i < 20'000; ++i)
            many.append(browserRows());
        const MediaList few{entry("Local news", "Local"), entry("Other", "Local")};

        LibraryModel model;
        model.setImmediateLimit(0);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Each model reset records which rows, category and search were current and what count was
        // shown. Afterwards, each record is checked against a separately built model.
        struct Shown
        {
            qsizetype rows;
            QString group;
            QString search;
            int count;
        };
        QList<Shown> shown;
        // The test sets this before every setRows, because the model does not say which rows it
        // holds; the reset handler copies it into each record.
        qsizetype currentRows = 0;
        connect(&model, &QAbstractItemModel::modelReset, &model, [&] {
            shown.append({currentRows, model.group(), model.search(), model.count()});
        });
        // With the largest possible immediate limit the reference model filters synchronously, so
        // count() is final as soon as the setters return.
        const auto expectedCount = [&](const Shown &request) {
            LibraryModel reference;
            reference.setImmediateLimit(std::numeric_limits<qsizetype>::max());
            reference.setRows(request.rows == many.size() ? many : few);
            reference.setGroup(request.group);
            reference.setSearch(request.search);
            return reference.count();
        };

        currentRows = many.size();
        model.setRows(many);
        // The text is typed, partly taken back and retyped, so the last answer must belong to
        // "news" in Local and not to an earlier request.
        for (const QString &typed : {"n", "ne", "new", "news", "new", "news"})
            model.setSearch(typed);
        model.setGroup("Local");
        // Still pending straight after the last setter shows that the worker had not finished any
        // result yet.
        QVERIFY(model.pending());
        QTRY_VERIFY(!model.pending());
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.last().search, "news");
        QCOMPARE(shown.last().group, "Local");
        // Local holds "Morning news" and "Weather " in each copy of the rows, and only the first
        // contains "news", so 20,000 copies give 20,000.
        QCOMPARE(model.count(), 20'000);

        // New rows replace the old ones only once they are ready; then rows replaced again
        // before they were ready.
        currentRows = few.size();
        // The last setRows and setSearch win: neither "Local news" nor "Other" contains "morning",
        // so nothing shows. The categories then come from the two-row list only, which shows the
        // large list never replaced it.
        model.setRows(few);
        currentRows = many.size();
        model.setRows(many);
        model.setSearch("morning");
        currentRows = few.size();
        model.setRows(few);
        QTRY_VERIFY(!model.pending());
        QCOMPARE(namesOf(model), QStringList{});
        model.setSearch("news");
        QTRY_VERIFY(!model.pending());
        QCOMPARE(namesOf(model), QStringList{"Local news"});
        QCOMPARE(model.categories(), (QStringList{"All", "Local"}));

        // Every shown reset must carry the count that its own rows, category and search give.
        for (const Shown &request : std::as_const(shown))
            QCOMPARE(request.count, expectedCount(request));
    }

    void modelRolesAndChanges()
    {
        // Without setImmediateLimit this model is read straight after each setter, so small inputs
        // are filtered at once.
        LibraryModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.categories(), QStringList{"All"});
        QCOMPARE(model.countText(), "0 Titles");

        model.setRows(browserRows());
        model.setGroup("News");
        model.setSearch("paris");
        QCOMPARE(model.rowCount(), 1);
        const QModelIndex first = model.index(0);
        QCOMPARE(model.data(first, MediaListModel::GroupRole).toString(), "News");
        QCOMPARE(model.data(first, MediaListModel::KindRole).toString(), "live");
        QCOMPARE(model.data(first, MediaListModel::MediaRole).value<Media>(), browserRows().at(2));
        QCOMPARE(model.at(0).name, "Nèws Paris");
        // A row past the end gives a Media with an empty name instead of failing.
        QCOMPARE(model.at(1).name, QString());
        QVERIFY(model.roleNames().values().contains("media"));

        // New rows keep the selection and the search, as the episodes screen needs on a reload.
        model.setRows({entry("Paris Live", "News"), entry("Paris Later", "Other")});
        QCOMPARE(namesOf(model), QStringList{"Paris Live"});
        model.setRows({});
        QCOMPARE(model.rowCount(), 0);
    }

    void countsInTheUsersLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("titles");
        QTest::addColumn<QString>("available");

        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "1,234 Titles"
                               << "1,234 Available";
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "1.234 Titles"
                               << "1.234 Available";
    }
    void countsInTheUsersLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, titles);
        QFETCH(QString, available);

        // The locale is put back before the comparisons, because a failing QCOMPARE returns at
        // once and would otherwise leave German in force for the tests that follow.
        QLocale::setDefault(locale);
        MediaList rows;
        for (int i = 0; i < 1234; ++i)
            rows.append(entry("Film " + QString::number(i), "Films", "movie"));
        LibraryModel model;
        model.setRows(rows);
        MediaListModel items;
        items.setItems(rows);
        // Counts the rows of the given kinds in a MediaListModel and words the count as
        // "Available" instead of "Titles".
        SectionCount section;
        section.setItems(&items);
        section.setKinds({"movie"});
        const QString shownTitles = model.countText();
        const QString shownAvailable = section.countText();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

        QCOMPARE(shownTitles, titles);
        QCOMPARE(shownAvailable, available);
    }

    // The count follows the library's replacements: 2 of the four rows match ("Series" with a
    // capital does not), then 1. Exactly two countChanged signals show that setting the kinds and
    // the items while the count stays 0 emits nothing.
    void sectionCountFollowsTheLibrary()
    {
        MediaListModel items;
        SectionCount series;
        QSignalSpy changed(&series, &SectionCount::countChanged);
        series.setKinds({"series", "episode"});
        series.setItems(&items);
        QCOMPARE(series.count(), 0);
        QCOMPARE(series.countText(), "0 Available");

        items.setItems({entry("a", "", "series"), entry("b", "", "episode"), entry("c", "", "live"),
                        entry("d", "", "Series")});
        QCOMPARE(series.count(), 2);
        items.setItems({entry("a", "", "series")});
        QCOMPARE(series.count(), 1);
        QCOMPARE(changed.size(), 2);
    }

    void searchKeys_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");

        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
        QTest::newRow("ascii") << english << "BBC News"
                               << "bbc news";
        QTest::newRow("accents stay") << english << "NÈWS"
                                      << "nèws";
        QTest::newRow("composed") << english << QString::fromUtf8("E\u0300") << QString::fromUtf8("\u00E8");
        QTest::newRow("greek final sigma folds") << english << "ΟΔΟΣ"
                                                 << "οδοσ";
        QTest::newRow("turkish dotless i") << turkish << "KIŞ"
                                           << "kış";
        QTest::newRow("turkish dotted capital i") << turkish << "İstanbul"
                                                  << "istanbul";
    }
    void searchKeys()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(searchKey(text, locale), key);
    }

    // Counts are in characters as a reader sees them: a letter with its combining accent, or an
    // emoji written as two UTF-16 units, counts as one.
    void leadingCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");

        const QString code200 = QString(200, u'A');
        QTest::newRow("pasted 200 characters") << code200 << 128 << QString(128, u'A');
        QTest::newRow("short code untouched") << "ABC" << 128 << "ABC";
        QTest::newRow("exactly the limit") << QString(128, u'x') << 128 << QString(128, u'x');
        QTest::newRow("a letter with its accent is one character")
            << QString::fromUtf8("e\u0301e\u0301e\u0301") << 2 << QString::fromUtf8("e\u0301e\u0301");
        QTest::newRow("an emoji is one character")
            << QString::fromUcs4(U"\U0001F600\U0001F600") << 1 << QString::fromUcs4(U"\U0001F600");
    }
    void leadingCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(UiSupport::leadingCharacters(text, count), expected);
    }

    // Blank means empty or only whitespace, including no-break space and line separator.
    // artworkUrl gives an empty QUrl for empty text, a bare file name, or a host with a space in
    // it.
    void blankAndArtwork()
    {
        QVERIFY(UiSupport::isBlank(""));
        QVERIFY(UiSupport::isBlank(" \n\t\u00A0\u2028"));
        QVERIFY(!UiSupport::isBlank(" a "));
        QCOMPARE(UiSupport::trimmed("\n My TV \t"), "My TV");
        QCOMPARE(UiSupport::artworkUrl("http://img.example/a.png"), QUrl("http://img.example/a.png"));
        QCOMPARE(UiSupport::artworkUrl(""), QUrl());
        QCOMPARE(UiSupport::artworkUrl("logo.png"), QUrl());
        QCOMPARE(UiSupport::artworkUrl("http://exa mple/a b.png"), QUrl());
    }
};

QTEST_GUILESS_MAIN(LibraryModelTest)
#include "test_library_model.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The playback controller against a scripted player: the order of its calls, the first-progress
// and failure messages, and callbacks that arrive late.
#include "model/json.h"
#include "playback/apple_playback.h"
#include "playback/fake_engine.h"
#include "state/player_state.h"
#include "storage/credential_store.h"
#include "storage/vault.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace talvo;
using namespace talvo::testing;

namespace {

// The fake engine only logs open, so these addresses are never contacted.
const QString kUrlA = QStringLiteral("http://127.0.0.1:8080/live/a.m3u8");
const QString kUrlB = QStringLiteral("http://127.0.0.1:8080/movie/b.mp4");

const QStringList openCalls(const QString &url)
{
    // The log for one open, in order: the engine opens the URL, the controller publishes the
    // player (logged by Controller's connect), then adds the status observation and the 250 ms
    // time observer, then calls play.
    return {QStringLiteral("open ") + url, QStringLiteral("player published"),
            QStringLiteral("observe status"), QStringLiteral("add time observer 250 ms"),
            QStringLiteral("play")};
}

// Teardown removes both observers before pause and close, so no callback fires while the engine
// stops. The player is withdrawn before the engine is destroyed.
const QStringList kCloseCalls = {QStringLiteral("invalidate"),  QStringLiteral("remove time observer"),
                                 QStringLiteral("pause"),       QStringLiteral("close"),
                                 QStringLiteral("player none"), QStringLiteral("destroyed")};

// The milliseconds of a first-progress message, or -1 when the message is something else.
qint64 firstProgressMs(const QString &message)
{
    // Anchored and digits only, so negative or fractional figures and any other text give -1. It
    // is static so the pattern is compiled once.
    static const QRegularExpression pattern(QStringLiteral("^AVPlayer First Progress: (\\d+) ms$"));
    const auto match = pattern.match(message);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// Runs the tasks the controller handed to the GUI thread.
void runScheduledTasks()
{
    // The controller defers work by posting it to the event loop. This delivers the posted events
    // and then any other pending ones, so the test sees the deferred work done.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

struct Controller
{
    // Declared before playback, so the factory's captured pointer is valid when playback is built,
    // and the log still exists when playback's destruction logs "destroyed".
    FakePlayers players;
    ApplePlayback playback{players.factory()};

    Controller()
    {
        // Writes publication into the same log as the engine calls, so the expected lists also fix
        // when the player appears and disappears relative to them.
        QObject::connect(&playback, &ApplePlayback::playerChanged, [this] {
            players.log << (playback.player() ? QStringLiteral("player published")
                                              : QStringLiteral("player none"));
        });
    }
};

} // namespace

class TestApplePlayback : public QObject
{
    Q_OBJECT

private slots:
    void initialState()
    {
        Controller c;
        // A new controller shows the preparing text and makes no engine until open.
        QCOMPARE(c.playback.message(), QStringLiteral("Preparing AVPlayer\u2026"));
        QCOMPARE(c.playback.player(), nullptr);
        QVERIFY(c.players.made.isEmpty());
    }

    void callSequence_data()
    {
        QTest::addColumn<QString>("messageBefore");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("playerPresent");

        const QString preparing = ApplePlayback::kPreparing;
        // close on a controller that never opened makes no engine calls, even when called twice.
        QTest::newRow("close on a new controller")
            << preparing << QStringList{"close"} << QStringList{} << false;
        QTest::newRow("close twice on a new controller")
            << preparing << QStringList{"close", "close"} << QStringList{} << false;
        QTest::newRow("open") << preparing << QStringList{"open " + kUrlA} << openCalls(kUrlA) << true;
        QTest::newRow("open, close") << preparing << QStringList{"open " + kUrlA, "close"}
                                     << openCalls(kUrlA) + kCloseCalls << false;
        // A message set before the calls must survive open and close, because neither writes the
        // message.
        QTest::newRow("open, close twice keeps a message the screen wrote")
            << QStringLiteral("Enter A Complete HTTP Or HTTPS Address.")
            << QStringList{"open " + kUrlA, "close", "close"} << openCalls(kUrlA) + kCloseCalls << false;
        // The second open first runs the complete close sequence on the first engine, then the
        // full open sequence on a new one.
        QTest::newRow("open twice replaces the stream completely")
            << preparing << QStringList{"open " + kUrlA, "open " + kUrlB}
            << openCalls(kUrlA) + kCloseCalls + openCalls(kUrlB) << true;
    }

    // open and close ask the player for exactly these things, in this order, and never change
    // the message.
    void callSequence()
    {
        QFETCH(QString, messageBefore);
        QFETCH(QStringList, script);
        QFETCH(QStringList, expected);
        QFETCH(bool, playerPresent);

        Controller c;
        c.playback.setMessage(messageBefore);
        QSignalSpy messages(&c.playback, &ApplePlayback::messageChanged);
        for (const QString &step : script) {
            if (step.startsWith(QStringLiteral("open ")))
                c.playback.open(QUrl(step.mid(5)));
            else
                c.playback.close();
        }
        // Runs deferred tasks before checking, so any late message change or engine call would
        // show up.
        runScheduledTasks();

        QCOMPARE(c.players.log, expected);
        QCOMPARE(c.playback.player() != nullptr, playerPresent);
        // At most one engine survives, and it exists only while a player is published.
        QCOMPARE(c.players.alive(), playerPresent ? 1 : 0);
        QCOMPARE(c.playback.message(), messageBefore);
        QCOMPARE(messages.count(), 0);
        if (playerPresent) {
            QCOMPARE(c.playback.player(), c.players.last());
            QCOMPARE(c.players.last()->statusObserverCount(), 1);
            QCOMPARE(c.players.last()->timeObserverCount(), 1);
            QVERIFY(!c.players.last()->paused());
        }
    }

    // A second open leaves one player with one observation and one time observer, and the
    // first-progress figure counts from the second open.
    void openTwice()
    {
        Controller c;
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        c.playback.open(QUrl(kUrlA));
        // QPointer lets the test see whether the second open destroys the first engine.
        QPointer<FakeEngine> first = c.players.last();
        // Opens 300 ms apart, so timing from the wrong open would give a figure far too large.
        QTest::qWait(300);

        QElapsedTimer sinceSecond;
        sinceSecond.start();
        c.playback.open(QUrl(kUrlB));
        FakeEngine *second = c.players.last();
        QVERIFY(first.isNull());
        QCOMPARE(c.players.alive(), 1);
        QCOMPARE(c.playback.player(), second);
        QCOMPARE(second->statusObserverCount(), 1);
        QCOMPARE(second->timeObserverCount(), 1);

        // Example: if the second open comes 300 ms after the first and the tick 5 ms after that,
        // the bound is about 5 ms. Counting from the first open would give at least 300 ms and
        // fail.
        second->tick(0.5);
        runScheduledTasks();
        const qint64 ms = firstProgressMs(c.playback.message());
        const qint64 bound = sinceSecond.elapsed();
        QVERIFY2(ms >= 0, qPrintable(c.playback.message()));
        QVERIFY2(ms <= bound, qPrintable(QStringLiteral("%1 ms > %2 ms").arg(ms).arg(bound)));
        // Confirms the 300 ms gap really passed, so the bound above tells the two opens apart.
        QVERIFY(sinceFirst.elapsed() - bound >= 300);
    }

    void firstProgress_data()
    {
        QTest::addColumn<QList<double>>("ticks");
        QTest::addColumn<int>("setBy"); // index of the tick that sets the message, -1 for none

        QTest::newRow("a positive time") << QList<double>{0.25} << 0;
        // Zero and negative times do not count as progress, so the message stays at the preparing
        // text.
        QTest::newRow("zero and negative times change nothing") << QList<double>{0, -0.5, 0} << -1;
        QTest::newRow("the first positive time after zeros") << QList<double>{0, 0, 0.04} << 2;
        QTest::newRow("later times keep the first figure") << QList<double>{0.3, 1.2, 2.0} << 0;
    }

    // Each tick is handed over as a task of its own; the first positive time writes the message
    // once, with the milliseconds since open.
    void firstProgress()
    {
        QFETCH(QList<double>, ticks);
        QFETCH(int, setBy);

        Controller c;
        QElapsedTimer sinceOpen;
        sinceOpen.start();
        c.playback.open(QUrl(kUrlA));
        FakeEngine *player = c.players.last();
        QString written;
        for (int i = 0; i < ticks.size(); ++i) {
            const QString before = c.playback.message();
            player->tick(ticks[i]);
            // tick calls the observer at once, and the unchanged message shows the controller only
            // posts the work from inside the callback.
            QCOMPARE(c.playback.message(), before); // not written inside the player's callback
            runScheduledTasks();
            if (i == setBy) {
                written = c.playback.message();
                const qint64 ms = firstProgressMs(written);
                QVERIFY2(ms >= 0 && ms <= sinceOpen.elapsed(), qPrintable(written));
            }
            // Spaces the ticks 15 ms apart, so a later tick that rewrote the message would change
            // the figure.
            QTest::qWait(15);
        }
        // Without a positive tick the message is still the preparing text. Otherwise it is the
        // text the setting tick wrote.
        QCOMPARE(c.playback.message(), setBy < 0 ? ApplePlayback::kPreparing : written);
        QCOMPARE(c.playback.player(), player);
    }

    void failure_data()
    {
        QTest::addColumn<bool>("progressFirst");
        QTest::addColumn<MediaEngine::Status>("status");
        QTest::addColumn<bool>("fails");

        QTest::newRow("failed before any progress") << false << MediaEngine::Status::Failed << true;
        QTest::newRow("failed after playing") << true << MediaEngine::Status::Failed << true;
        // Only Failed acts. ReadyToPlay leaves the message, the player and the engine alone,
        // before or after progress.
        QTest::newRow("ready to play is ignored") << false << MediaEngine::Status::ReadyToPlay << false;
        QTest::newRow("ready after playing is ignored") << true << MediaEngine::Status::ReadyToPlay << false;
    }

    // A failed stream shows the failure sentence (replacing the first-progress text) and is closed.
    void failure()
    {
        QFETCH(bool, progressFirst);
        QFETCH(MediaEngine::Status, status);
        QFETCH(bool, fails);

        Controller c;
        c.playback.open(QUrl(kUrlA));
        QPointer<FakeEngine> player = c.players.last();
        if (progressFirst) {
            player->tick(1.0);
            runScheduledTasks();
            QVERIFY(firstProgressMs(c.playback.message()) >= 0);
        }
        const QString before = c.playback.message();
        // Clearing the log leaves only the calls caused by the reported status.
        c.players.log.clear();

        player->report(status);
        // report calls the status handler at once, and the unchanged message shows the failure is
        // handled in a posted task.
        QCOMPARE(c.playback.message(), before); // handed over as a task, not done in the callback
        QVERIFY(c.playback.player());
        runScheduledTasks();

        if (fails) {
            QCOMPARE(
                c.playback.message(),
                QStringLiteral(
                    "This Stream Cannot Be Played By AVPlayer. Check Codec, TLS And Source Availability."));
            QCOMPARE(c.playback.player(), nullptr);
            QVERIFY(player.isNull());
            // The failure runs the same teardown sequence as close.
            QCOMPARE(c.players.log, kCloseCalls);
        } else {
            QCOMPARE(c.playback.message(), before);
            QCOMPARE(c.playback.player(), player.data());
            QVERIFY(c.players.log.isEmpty());
        }
        // Failure never creates a replacement engine.
        QCOMPARE(c.players.made.size(), 1);
    }

    void lateTick_data()
    {
        QTest::addColumn<bool>("progressBefore");
        QTest::addColumn<double>("lateTime");
        QTest::addColumn<bool>("writesProgress");

        // A late positive tick still writes the first figure if none was written yet. It writes
        // nothing if progress was already noted or if its time is zero.
        QTest::newRow("no progress yet: the late tick still writes it") << false << 1.5 << true;
        QTest::newRow("progress already noted") << true << 2.5 << false;
        QTest::newRow("a late tick at zero") << false << 0.0 << false;
    }

    // A tick whose task was scheduled before close runs after it: it recreates nothing and may
    // only write the first-progress text.
    void lateTick()
    {
        QFETCH(bool, progressBefore);
        QFETCH(double, lateTime);
        QFETCH(bool, writesProgress);

        Controller c;
        c.playback.open(QUrl(kUrlA));
        FakeEngine *player = c.players.last();
        if (progressBefore) {
            player->tick(0.5);
            runScheduledTasks();
        }
        const QString before = c.playback.message();

        // The tick's task is posted before close runs, so it runs only after the engine is gone.
        player->tick(lateTime);
        c.playback.close();
        QCOMPARE(c.playback.message(), before);
        c.players.log.clear();
        runScheduledTasks();

        QCOMPARE(c.playback.player(), nullptr);
        QCOMPARE(c.players.made.size(), 1);
        QCOMPARE(c.players.alive(), 0);
        // An empty log shows the late task made no engine call and created no new engine.
        QVERIFY(c.players.log.isEmpty());
        if (writesProgress)
            QVERIFY2(firstProgressMs(c.playback.message()) >= 0, qPrintable(c.playback.message()));
        else
            QCOMPARE(c.playback.message(), before);
    }

    void controllerGone_data()
    {
        QTest::addColumn<bool>("failure");
        QTest::newRow("a tick") << false;
        QTest::newRow("a failure") << true;
    }

    // Callbacks hold the controller weakly: once it is gone their tasks do nothing, and ending
    // the controller does not run close.
    void controllerGone()
    {
        QFETCH(bool, failure);

        FakePlayers players;
        // Allocated on the heap so it can be deleted while its callback's task is still waiting.
        // players is declared first and outlives it.
        auto *playback = new ApplePlayback(players.factory());
        playback->open(QUrl(kUrlA));
        FakeEngine *player = players.last();
        if (failure)
            player->report(MediaEngine::Status::Failed);
        else
            player->tick(1.0);
        players.log.clear();
        // Deleting the controller destroys the engine without the close sequence, so the log shows
        // only "destroyed".
        delete playback;
        runScheduledTasks();

        // The pending task ran after the delete and added nothing to the log.
        QCOMPARE(players.log, QStringList{QStringLiteral("destroyed")});
        QCOMPARE(players.made.size(), 1);
    }

    void streamAddress_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("entryUrl");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");

        const QString preparing = ApplePlayback::kPreparing;
        // With no stored account, the result is an empty URL and the message is unchanged.
        QTest::newRow("no account: nothing happens") << false << "m3u"
                                                     << "http://127.0.0.1:8080/a.ts"
                                                     << "live"
                                                     << "" << preparing;
        QTest::newRow("an entry with its own address") << true << "m3u"
                                                       << "http://127.0.0.1:8080/a.ts"
                                                       << "live"
                                                       << "http://127.0.0.1:8080/a.ts" << preparing;
        // An entry with a non-HTTP address gives an empty URL and puts the catalogue's sentence in
        // the message.
        QTest::newRow("an entry address the catalogue refuses") << true << "m3u"
                                                                << "ftp://127.0.0.1/a.ts"
                                                                << "live"
                                                                << ""
                                                                << "Enter A Complete HTTP Or HTTPS Address.";
        QTest::newRow("an Xtream film") << true << "xtream"
                                        << ""
                                        << "movie"
                                        << "http://127.0.0.1:8080/movie/viewer/secret/42.mp4" << preparing;
    }

    // The screen's first step: the address of the entry on the connected account, or the
    // catalogue's sentence in the message.
    void streamAddress()
    {
        QFETCH(bool, connected);
        QFETCH(QString, type);
        QFETCH(QString, entryUrl);
        QFETCH(QString, kind);
        QFETCH(QString, address);
        QFETCH(QString, message);

        QTemporaryDir cache;
        MemoryCredentialStore store;
        if (connected) {
            const Source source{.name = QStringLiteral("Home"),
                                .type = type,
                                .address = QStringLiteral("http://127.0.0.1:8080"),
                                .username = QStringLiteral("viewer"),
                                .password = QStringLiteral("secret")};
            // The account is stored as Source JSON under Vault::kSourceItem, and PlayerState reads
            // it from there, as hasSource below confirms.
            store.items.insert(Vault::kSourceItem, writeJson(source));
        }
        PlayerState state(Settings{.keychainService = QStringLiteral("talvo-test"), .cacheDir = cache.path()},
                          store);
        QCOMPARE(state.hasSource(), connected);

        Media media{.id = QStringLiteral("42"),
                    .name = QStringLiteral("Film"),
                    .kind = kind,
                    .group = QStringLiteral("Films"),
                    .ext = QStringLiteral("mp4")};
        // An empty entryUrl leaves url absent (nullopt) rather than set to an empty string.
        if (!entryUrl.isEmpty())
            media.url = entryUrl;

        FakePlayers players;
        ApplePlayback playback(players.factory());
        // streamAddress only works out the address. It creates no engine and publishes no player.
        QCOMPARE(playback.streamAddress(&state, media), QUrl(address));
        QCOMPARE(playback.message(), message);
        QCOMPARE(playback.player(), nullptr);
        QVERIFY(players.made.isEmpty());
    }
};

// Runs the tests under a QCoreApplication, which provides the event loop the posted tasks need.
QTEST_GUILESS_MAIN(TestApplePlayback)
#include "test_apple_playback.moc"

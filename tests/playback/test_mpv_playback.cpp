// SPDX-License-Identifier: GPL-3.0-or-later
// The playback controller on real libmpv (no video or audio output) against media served over
// HTTP on 127.0.0.1: first progress, failures, leaving while buffering, and many opens in a row.
#include "playback/apple_playback.h"
#include "playback/media_fixture.h"
#include "playback/mpv_engine.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <clocale>

using namespace talvo;
using namespace talvo::testing;

namespace {

constexpr int kPatience = 20'000; // ms; the sanitizers slow everything down

// Builds the factory the controller calls to make its engine; each engine is an MpvEngine with no
// video output and the "null" audio output, so these tests need neither a display nor a sound
// device.
ApplePlayback::EngineFactory headless()
{
    return [] {
        return std::make_unique<MpvEngine>(
            MpvOptions{.video = MpvOptions::Video::None, .audioOutput = QStringLiteral("null")});
    };
}

// True only when the whole message is "AVPlayer First Progress: N ms" with N made of digits, e.g.
// "AVPlayer First Progress: 812 ms"; the anchors reject any text before or after, and the pattern
// is compiled once, on the first call.
bool isFirstProgress(const QString &message)
{
    static const QRegularExpression pattern(QStringLiteral("^AVPlayer First Progress: \\d+ ms$"));
    return pattern.match(message).hasMatch();
}

qsizetype threadCount()
{
    // Each thread of this process has a directory under /proc/self/task, so this works on Linux
    // only; tests compare the count before and after to find threads still running.
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace

class TestMpvPlayback : public QObject
{
    Q_OBJECT

    std::unique_ptr<MediaFixture> m_media;

    // Turns a data row's name into one of the fixture's addresses; a name not listed here gives an
    // empty QUrl.
    QUrl address(const QString &name) const
    {
        if (name == u"film")
            return m_media->film();
        if (name == u"live")
            return m_media->live();
        if (name == u"missing")
            return m_media->missing();
        if (name == u"closed port")
            return MediaFixture::closedPort();
        if (name == u"not media")
            return m_media->notMedia();
        if (name == u"unplayable")
            return m_media->unplayable();
        return {};
    }

private slots:
    void initTestCase()
    {
        std::setlocale(LC_NUMERIC, "C"); // libmpv refuses any other number format
        // The fixture is created after the locale is set and serves every test function;
        // cleanupTestCase releases it.
        m_media = std::make_unique<MediaFixture>();
    }
    void cleanupTestCase() { m_media.reset(); }
    // Runs after every test function and every data row, so a test that leaves a core alive fails
    // here even when its own checks passed.
    void cleanup() { QCOMPARE(MpvEngine::liveCores(), 0); }

    void firstProgress_data()
    {
        QTest::addColumn<QString>("stream");
        QTest::newRow("MP4 film") << "film";
        QTest::newRow("HLS live stream") << "live";
    }

    void firstProgress()
    {
        QFETCH(QString, stream);
        ApplePlayback playback(headless());
        playback.open(address(stream));
        QVERIFY(playback.player());
        // Polls the message while the event loop runs, for up to kPatience ms; on timeout the last
        // message is printed as the reason.
        QTRY_VERIFY2_WITH_TIMEOUT(isFirstProgress(playback.message()), qPrintable(playback.message()),
                                  kPatience);
        QVERIFY(playback.player());
        QCOMPARE(playback.player()->status(), MediaEngine::Status::ReadyToPlay);
        // A position above zero while not paused shows the stream really plays, not just that it
        // opened.
        QVERIFY(playback.player()->position() > 0);
        QVERIFY(!playback.player()->paused());
        playback.close();
        // Checked straight after close, with no waiting, so close must release the player and its
        // core before it returns.
        QCOMPARE(playback.player(), nullptr);
        QCOMPARE(MpvEngine::liveCores(), 0);
    }

    void failure_data()
    {
        QTest::addColumn<QString>("stream");
        QTest::newRow("404") << "missing";
        QTest::newRow("closed port") << "closed port";
        QTest::newRow("a text file, not media") << "not media";
        QTest::newRow("a codec mpv cannot decode") << "unplayable";
    }

    // Every failure of the stream is the one sentence, and the player is released.
    void failure()
    {
        QFETCH(QString, stream);
        ApplePlayback playback(headless());
        playback.open(address(stream));
        QVERIFY(playback.player());
        // The core exists as soon as open returns, before any failure is known, so the failure
        // path is what must release it.
        QCOMPARE(MpvEngine::liveCores(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(playback.message(), ApplePlayback::kCannotPlay, kPatience);
        QCOMPARE(playback.player(), nullptr);
        QCOMPARE(MpvEngine::liveCores(), 0);
    }

    // Closing while the first bytes are still awaited ends the core and its threads at once.
    void closeWhileBuffering()
    {
        const qsizetype threadsBefore = threadCount();
        ApplePlayback playback(headless());
        playback.open(m_media->stalled());
        // Waiting until the server has seen exactly one request puts the core inside its network
        // read, stuck on the server, rather than merely created.
        QTRY_COMPARE_WITH_TIMEOUT(m_media->stalledRequests(), 1, kPatience);
        QVERIFY(playback.player());
        QVERIFY(threadCount() > threadsBefore);

        playback.close();
        QCOMPARE(playback.player(), nullptr);
        QCOMPARE(MpvEngine::liveCores(), 0);
        // No waiting between close and this check: the core's threads must already be gone when
        // close returns.
        QCOMPARE(threadCount(), threadsBefore);
        // Nothing failed, so the message is still the one shown while preparing, not the failure
        // sentence.
        QCOMPARE(playback.message(), ApplePlayback::kPreparing);
    }

    // Fifty opens in a row, some closed at once and some after the film started, keep at most
    // one core and leave no thread behind.
    void openFiftyTimes()
    {
        const qsizetype threadsBefore = threadCount();
        ApplePlayback playback(headless());
        for (int round = 0; round < 50; ++round) {
            // Odd rounds open the film and even rounds the live stream, so the two kinds
            // alternate.
            playback.open(round % 2 ? m_media->film() : m_media->live());
            QCOMPARE(MpvEngine::liveCores(), 1);
            // Rounds 0, 5, 10 and so on wait until playback has advanced; the others wait round %
            // 3 * 20 ms, i.e. 0, 20 or 40 ms (round 7 waits 20), so many closes come before any
            // data arrives.
            if (round % 5 == 0)
                QTRY_VERIFY_WITH_TIMEOUT(playback.player() && playback.player()->position() > 0, kPatience);
            else
                QTest::qWait(round % 3 * 20);
            playback.close();
            QCOMPARE(MpvEngine::liveCores(), 0);
        }
        QCOMPARE(threadCount(), threadsBefore);
    }

    // What the screen's controls rely on: pause, seek, volume, mute, duration.
    void controls()
    {
        ApplePlayback playback(headless());
        playback.open(m_media->film());
        QTRY_VERIFY_WITH_TIMEOUT(isFirstProgress(playback.message()), kPatience);
        MediaEngine *player = playback.player();
        // The test film is expected to last 5 s, within 0.2 s either way.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(player->duration() - 5.0) < 0.2, kPatience);
        QTRY_VERIFY_WITH_TIMEOUT(player->seekable(), kPatience);

        player->pause();
        QTRY_VERIFY_WITH_TIMEOUT(player->paused(), kPatience);
        player->seek(3.5);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(player->position() - 3.5) < 0.3, kPatience);
        player->setVolume(40);
        QTRY_COMPARE_WITH_TIMEOUT(player->volume(), 40.0, kPatience);
        player->setMuted(true);
        QTRY_VERIFY_WITH_TIMEOUT(player->muted(), kPatience);
        player->togglePause();
        QTRY_VERIFY_WITH_TIMEOUT(!player->paused(), kPatience);
        // After resuming from about 3.5 s, passing 3.8 s shows the position moves again, not only
        // that the flag changed.
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 3.8, kPatience);
    }
};

// No GUI application is needed, since no video is shown.
QTEST_GUILESS_MAIN(TestMpvPlayback)
#include "test_mpv_playback.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The real playback screen under Xvfb: it plays the test film with picture, shows the catalogue's
// and the player's sentences, answers its keys, pauses when the window loses the focus, and lets
// its player go when it is left, however often.
#include "model/json.h"
#include "playback/apple_playback.h"
#include "playback/media_fixture.h"
#include "playback/mpv_engine.h"
#include "state/player_state.h"
#include "storage/credential_store.h"
#include "storage/vault.h"

#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <cmath>
#include <dlfcn.h>
#include <link.h>

using namespace talvo;
using namespace talvo::testing;

namespace {

constexpr int kPatience = 20'000; // ms; the sanitizers and software OpenGL are slow

// The QML host: a StackView whose transitions are empty, so push and pop take effect at once, plus
// openEntry and back, which the test calls by name; the window title follows the current item's
// title property when it has one.
const char kHost[] = R"(
import QtQuick
import QtQuick.Controls.Basic
import Talvo.Playback

ApplicationWindow {
    width: 960
    height: 540
    visible: true
    color: "#101018"
    title: stack.currentItem && stack.currentItem.title !== undefined ? stack.currentItem.title : ""

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Item {}
        pushEnter: Transition {}
        pushExit: Transition {}
        popEnter: Transition {}
        popExit: Transition {}
    }

    Component {
        id: playbackScreen
        PlaybackView {}
    }

    function openEntry(entry, state) {
        return stack.push(playbackScreen, {item: entry, playerState: state});
    }
    function back() {
        stack.pop();
    }
}
)";

bool isFirstProgress(const QString &message)
{
    // The same check as in the headless test: the whole message must be "AVPlayer First Progress:
    // N ms" with N made of digits.
    static const QRegularExpression pattern(QStringLiteral("^AVPlayer First Progress: \\d+ ms$"));
    return pattern.match(message).hasMatch();
}

qsizetype threadCount()
{
    // Counts the entries under /proc/self/task, one per thread of this process, so it works on
    // Linux only.
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Standard deviation of the grey levels (0 … 255) in `area`: about 0 for a black or flat
// picture, tens for the test pattern.
double greyDeviation(const QImage &image, const QRect &area)
{
    // One pass collects the sum and the sum of squares; the variance is then the mean of the
    // squares minus the square of the mean. `area` must hold at least one pixel inside the image.
    double sum = 0, squares = 0;
    qint64 count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const double grey = qGray(image.pixel(x, y));
            sum += grey;
            squares += grey * grey;
            ++count;
        }
    }
    const double mean = sum / double(count);
    // Rounding can make the difference slightly negative for a flat area, so it is clamped to 0
    // before the square root. Example: two pixels 0 and 255 give mean 127.5, mean square 32512.5,
    // variance 32512.5 − 16256.25 = 16256.25 and deviation 127.5.
    return std::sqrt(std::max(0.0, squares / double(count) - mean * mean));
}

// Mesa's OpenGL driver is unloaded at exit, after which LeakSanitizer can no longer tell its
// allocations from ours (nor apply the shared suppressions to them). Keep it loaded until the end.
void keepOpenGlDriverLoaded()
{
    // Visits every shared object already loaded; for one whose path matches the driver names,
    // RTLD_NOLOAD only takes a new reference to it without loading anything, and RTLD_NODELETE
    // keeps it mapped even after its last dlclose.
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            const QByteArray name(info->dlpi_name);
            if (name.contains("swrast_dri") || name.contains("libGLX_mesa") || name.contains("_dri.so"))
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            // Returning 0 lets dl_iterate_phdr go on to the next object.
            return 0;
        },
        nullptr);
}

Media entry(const QString &name, const QString &kind, const QUrl &url)
{
    // The id, group and extension are fixed; the extension is "mp4" whatever the kind, and only
    // the name, kind and url vary.
    Media media{.id = QStringLiteral("7"),
                .name = name,
                .kind = kind,
                .group = QStringLiteral("Tests"),
                .ext = QStringLiteral("mp4")};
    media.url = url.toString();
    return media;
}

} // namespace

class TestPlaybackView : public QObject
{
    Q_OBJECT

    std::unique_ptr<MediaFixture> m_media;
    // Cache directory for every PlayerState the tests build; it is deleted with the test object.
    QTemporaryDir m_cache;
    // In-memory credentials; initTestCase stores the test source here, so m_connected has an
    // account.
    MemoryCredentialStore m_store;
    std::unique_ptr<PlayerState> m_connected;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Not owned: it is the root object of m_engine and lives as long as that engine.
    QQuickWindow *m_window = nullptr;

    // Calls the host's openEntry, which pushes a new PlaybackView with the entry and the state,
    // and returns the pushed item; the cast gives null if the result is not a QQuickItem.
    QQuickItem *open(const Media &media, PlayerState *state)
    {
        QVariant view;
        QMetaObject::invokeMethod(m_window, "openEntry", Q_RETURN_ARG(QVariant, view),
                                  Q_ARG(QVariant, QVariant::fromValue(media)),
                                  Q_ARG(QVariant, QVariant::fromValue(state)));
        return qvariant_cast<QQuickItem *>(view);
    }

    void back() { QMetaObject::invokeMethod(m_window, "back"); }

    static ApplePlayback *playback(QQuickItem *view)
    {
        // The screen exposes its controller as the "playback" property; the cast gives null if it
        // holds no ApplePlayback.
        return qvariant_cast<ApplePlayback *>(view->property("playback"));
    }

    static QQuickItem *child(QQuickItem *view, const char *name)
    {
        // Looks the item up by objectName among all of the view's descendants, not only its direct
        // children.
        return view->findChild<QQuickItem *>(QString::fromLatin1(name));
    }

    // The middle of the screen, above the controls.
    QRect videoArea() const
    {
        // For the 960 × 540 host window this is QRect(300, 40, 360, 380), covering x 300 to 659
        // and y 40 to 419.
        const int w = m_window->width(), h = m_window->height();
        return QRect(w / 2 - 180, 40, 360, h - 160);
    }

private slots:
    void initTestCase()
    {
        // The graphics API has to be chosen before the QML window is created, so it comes first.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        std::setlocale(LC_NUMERIC, "C");
        // Sets the options for each MpvEngine made from here on: unlike the headless tests they
        // use the Render video mode, so frames reach the window.
        MpvEngine::setDefaults(
            MpvOptions{.video = MpvOptions::Video::Render, .audioOutput = QStringLiteral("null")});
        m_media = std::make_unique<MediaFixture>();

        // The account points at a playlist on the fixture; stored as JSON under
        // Vault::kSourceItem, it is what makes the PlayerState built next report a source.
        const Source account{.name = QStringLiteral("Test Playlist"),
                             .type = QStringLiteral("m3u"),
                             .address = m_media->url(QStringLiteral("/list.m3u")).toString()};
        m_store.items.insert(Vault::kSourceItem, writeJson(account));
        m_connected = std::make_unique<PlayerState>(
            Settings{.keychainService = QStringLiteral("talvo-test"), .cacheDir = m_cache.path()}, m_store);
        QVERIFY(m_connected->hasSource());

        m_engine = std::make_unique<QQmlApplicationEngine>();
        // The QML modules live in the resources under their URI's path (qrc:/Talvo/Playback/qmldir).
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        m_engine->loadData(kHost);
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        // Tests grab frames and send keys, so the window must be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // Called once the window is exposed, so the OpenGL driver is already loaded and
        // dl_iterate_phdr can find it.
        keepOpenGlDriverLoaded();
    }

    void cleanupTestCase()
    {
        // The QML engine, with the window and any screen still on the stack, goes before the
        // fixture whose server they may still be reading.
        m_engine.reset();
        m_media.reset();
    }

    void cleanup()
    {
        // Pops whatever screen the test pushed, then polls, since the core may end only after the
        // pop returns.
        back();
        QTRY_COMPARE_WITH_TIMEOUT(MpvEngine::liveCores(), 0, kPatience);
    }

    void playsEntry_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("timed");
        QTest::newRow("a film") << "movie" << true;
        QTest::newRow("a live channel") << "live" << false;
    }

    // The video fills the screen and moves; films get a seek bar, live channels do not.
    void playsEntry()
    {
        QFETCH(QString, kind);
        QFETCH(bool, timed);

        // Any kind other than "live" plays the film.
        const QUrl stream = kind == u"live" ? m_media->live() : m_media->film();
        QQuickItem *view = open(entry(QStringLiteral("Test Pattern"), kind, stream), m_connected.get());
        QVERIFY(view);
        QCOMPARE(view->property("title").toString(), QStringLiteral("Test Pattern"));
        // The host window's title is bound to the current screen's title.
        QCOMPARE(m_window->title(), QStringLiteral("Test Pattern"));
        ApplePlayback *controller = playback(view);
        QVERIFY(controller && controller->player());
        QTRY_VERIFY2_WITH_TIMEOUT(isFirstProgress(controller->message()), qPrintable(controller->message()),
                                  kPatience);

        QQuickItem *video = child(view, "video");
        QVERIFY(video->isVisible());
        QCOMPARE(video->size(), view->size());
        QVERIFY(!child(view, "message")->isVisible());
        QVERIFY(child(view, "controls")->isVisible());
        QCOMPARE(child(view, "seekBar")->isVisible(), timed);

        // Moving pictures: the test pattern, and a different frame a little later.
        QImage first;
        // The comma operator grabs a new frame on every poll and then tests it; the middle of the
        // screen must vary by more than 20 grey levels, which a black or blank picture does not.
        QTRY_VERIFY_WITH_TIMEOUT((first = m_window->grabWindow(), greyDeviation(first, videoArea()) > 20),
                                 kPatience);
        QTest::qWait(600);
        const QImage later = m_window->grabWindow();
        QVERIFY(greyDeviation(later, videoArea()) > 20);
        // The same area 600 ms apart must differ, which shows the video is moving and not stuck on
        // one frame.
        QVERIFY(first.copy(videoArea()) != later.copy(videoArea()));

        if (timed) {
            // Films leave a screenshot next to the test binary; when TALVO_PLAYBACK_SCREENSHOT
            // holds a path, a second copy is saved there.
            QVERIFY(later.save(QCoreApplication::applicationDirPath() + QStringLiteral("/playback.png")));
            const QByteArray extra = qgetenv("TALVO_PLAYBACK_SCREENSHOT");
            if (!extra.isEmpty())
                QVERIFY(later.save(QString::fromLocal8Bit(extra)));
        }
    }

    void sentences_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("triesToPlay");

        // The catalogue refuses an ftp address before any player is made, so triesToPlay is false.
        QTest::newRow("an address the catalogue refuses")
            << true << "ftp://127.0.0.1/film.mp4"
            << "Enter A Complete HTTP Or HTTPS Address." << false;
        // With no account and no address the screen stays on the preparing sentence, which ends in
        // a single ellipsis character (U+2026).
        QTest::newRow("no connected account") << false << ""
                                              << "Preparing AVPlayer\u2026" << false;
        QTest::newRow("404") << true << "missing" << ApplePlayback::kCannotPlay << true;
        QTest::newRow("not media") << true << "not media" << ApplePlayback::kCannotPlay << true;
    }

    // Without a player the screen shows the controller's message, centred, in place of the video.
    void sentences()
    {
        QFETCH(bool, connected);
        QFETCH(QString, address);
        QFETCH(QString, message);
        QFETCH(bool, triesToPlay);

        // The names "missing" and "not media" are replaced by the fixture's addresses; any other
        // text is parsed as given, and the empty string gives an empty URL.
        QUrl url(address);
        if (address == u"missing")
            url = m_media->missing();
        else if (address == u"not media")
            url = m_media->notMedia();
        // An empty store gives a state with no source; it is built for every row but used only
        // when `connected` is false.
        MemoryCredentialStore empty;
        PlayerState disconnected(
            Settings{.keychainService = QStringLiteral("talvo-test"), .cacheDir = m_cache.path()}, empty);
        QQuickItem *view = open(entry(QStringLiteral("Broken"), QStringLiteral("movie"), url),
                                connected ? m_connected.get() : &disconnected);
        QVERIFY(view);
        ApplePlayback *controller = playback(view);
        // Only rows that try to play have a player right after open; the others must never create
        // one.
        QCOMPARE(controller->player() != nullptr, triesToPlay);
        if (!triesToPlay) {
            QCOMPARE(MpvEngine::liveCores(), 0);
            // The pause gives any delayed work time to run before the message and the missing
            // player are checked.
            QTest::qWait(200);
        }
        QTRY_COMPARE_WITH_TIMEOUT(controller->message(), message, kPatience);
        QCOMPARE(controller->player(), nullptr);
        QQuickItem *label = child(view, "message");
        QVERIFY(label->isVisible());
        QCOMPARE(label->property("text").toString(), message);
        QVERIFY(!child(view, "video")->isVisible());
        const QPointF centre = label->mapToItem(view, QPointF(label->width() / 2, label->height() / 2));
        // The label's centre must lie within 1 px of the view's centre on both axes.
        QVERIFY(qAbs(centre.x() - view->width() / 2) < 1 && qAbs(centre.y() - view->height() / 2) < 1);
        QTRY_COMPARE_WITH_TIMEOUT(MpvEngine::liveCores(), 0, kPatience);
        back();
    }

    // Space toggles pause, F toggles full screen, Escape leaves it.
    void keys()
    {
        QQuickItem *view =
            open(entry(QStringLiteral("Keys"), QStringLiteral("movie"), m_media->film()), m_connected.get());
        ApplePlayback *controller = playback(view);
        QTRY_VERIFY_WITH_TIMEOUT(isFirstProgress(controller->message()), kPatience);
        MediaEngine *player = controller->player();
        // The keys below reach the screen only if it holds the active focus.
        QVERIFY(view->hasActiveFocus());

        QTest::keyClick(m_window, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(player->paused(), kPatience);
        QTest::keyClick(m_window, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!player->paused(), kPatience);

        QTest::keyClick(m_window, Qt::Key_F);
        // QTRY_COMPARE without a timeout polls for its default time only, which is shorter than
        // kPatience.
        QTRY_COMPARE(m_window->visibility(), QWindow::FullScreen);
        QVERIFY(view->property("fullScreen").toBool());
        // Escape only leaves full screen; the two F presses after it show that F toggles both
        // ways.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_COMPARE(m_window->visibility(), QWindow::Windowed);
        QTest::keyClick(m_window, Qt::Key_F);
        QTRY_COMPARE(m_window->visibility(), QWindow::FullScreen);
        QTest::keyClick(m_window, Qt::Key_F);
        QTRY_COMPARE(m_window->visibility(), QWindow::Windowed);
    }

    // The buttons over the video: play/pause, mute, full screen.
    void buttons()
    {
        QQuickItem *view = open(entry(QStringLiteral("Buttons"), QStringLiteral("movie"), m_media->film()),
                                m_connected.get());
        ApplePlayback *controller = playback(view);
        QTRY_VERIFY_WITH_TIMEOUT(isFirstProgress(controller->message()), kPatience);
        MediaEngine *player = controller->player();

        // Hovers over the named button until the controls are fully shown, then clicks its centre
        // in window coordinates.
        const auto click = [&](const char *name) {
            QQuickItem *button = child(view, name);
            const QPoint centre =
                button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
            // Moving the pointer brings the controls back if they had faded out.
            QTest::mouseMove(m_window, centre - QPoint(30, 30));
            QTest::mouseMove(m_window, centre);
            // Waiting for full opacity keeps the click from landing on controls that are still
            // fading.
            QTRY_VERIFY(child(view, "controls")->isVisible() && child(view, "controls")->opacity() == 1.0);
            QTest::mouseClick(m_window, Qt::LeftButton, {}, centre);
        };

        click("mute");
        QTRY_VERIFY_WITH_TIMEOUT(player->muted(), kPatience);
        click("mute");
        QTRY_VERIFY_WITH_TIMEOUT(!player->muted(), kPatience);
        click("playPause");
        QTRY_VERIFY_WITH_TIMEOUT(player->paused(), kPatience);
        click("playPause");
        QTRY_VERIFY_WITH_TIMEOUT(!player->paused(), kPatience);
        click("fullScreen");
        QTRY_COMPARE(m_window->visibility(), QWindow::FullScreen);
        click("fullScreen");
        QTRY_COMPARE(m_window->visibility(), QWindow::Windowed);
        // Clicking the buttons must not move the active focus away from the screen.
        QVERIFY(view->hasActiveFocus()); // the keys still reach the screen
    }

    // The window losing the focus pauses playback; getting it back does not resume it.
    void inactiveWindowPauses()
    {
        // The host must be active first, so the other window taking the focus is a real change.
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QQuickItem *view =
            open(entry(QStringLiteral("Focus"), QStringLiteral("movie"), m_media->film()), m_connected.get());
        ApplePlayback *controller = playback(view);
        QTRY_VERIFY_WITH_TIMEOUT(isFirstProgress(controller->message()), kPatience);
        MediaEngine *player = controller->player();
        QVERIFY(!player->paused());

        QWindow other;
        other.resize(200, 200);
        other.show();
        other.requestActivate();
        // A second window becoming active is what makes the host window inactive.
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_VERIFY_WITH_TIMEOUT(player->paused(), kPatience);

        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        // Half a second gives any resume time to happen; the player must stay paused and be the
        // same object, so nothing reopened it.
        QTest::qWait(500);
        QVERIFY(player->paused());
        QCOMPARE(controller->player(), player);
    }

    // Leaving while the stream still waits for its first bytes ends the core and its threads.
    void leaveWhileBuffering()
    {
        const qsizetype threadsBefore = threadCount();
        QQuickItem *view = open(entry(QStringLiteral("Slow"), QStringLiteral("movie"), m_media->stalled()),
                                m_connected.get());
        ApplePlayback *controller = playback(view);
        QTRY_COMPARE_WITH_TIMEOUT(m_media->stalledRequests(), 1, kPatience);
        QVERIFY(controller->player());
        QCOMPARE(MpvEngine::liveCores(), 1);

        back();
        // Only 2 s here, not kPatience: leaving must end the core and its threads promptly.
        QTRY_COMPARE_WITH_TIMEOUT(MpvEngine::liveCores(), 0, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(threadCount(), threadsBefore, 2000);
    }

    // Opening and leaving the screen fifty times keeps one core at most and no stray thread.
    void openAndLeaveFiftyTimes()
    {
        const qsizetype threadsBefore = threadCount();
        for (int round = 0; round < 50; ++round) {
            QQuickItem *view = open(entry(QStringLiteral("Again"), QStringLiteral("movie"), m_media->film()),
                                    m_connected.get());
            QVERIFY(view);
            // The new screen has its core as soon as it is pushed, and the previous round's core
            // is already gone.
            QCOMPARE(MpvEngine::liveCores(), 1);
            ApplePlayback *controller = playback(view);
            // Rounds 0, 10, 20, 30 and 40 wait for the first progress; the others wait round % 4 *
            // 40 ms, i.e. 0, 40, 80 or 120 ms (round 6 waits 80), so many screens are left before
            // any data arrives.
            if (round % 10 == 0)
                QTRY_VERIFY_WITH_TIMEOUT(isFirstProgress(controller->message()), kPatience);
            else
                QTest::qWait(round % 4 * 40);
            back();
            QTRY_COMPARE_WITH_TIMEOUT(MpvEngine::liveCores(), 0, kPatience);
        }
        // Polled, because threads may end a little after their cores are counted as gone.
        QTRY_COMPARE_WITH_TIMEOUT(threadCount(), threadsBefore, kPatience);
    }
};

// The GUI application is needed here because the tests show a real window.
QTEST_MAIN(TestPlaybackView)
#include "test_playback_view.moc"

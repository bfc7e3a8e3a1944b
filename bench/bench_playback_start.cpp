// SPDX-License-Identifier: GPL-3.0-or-later
// How long a stream takes to start: from `open` on the playback controller to its first-progress
// message, for an MP4 film and an HLS live stream served over HTTP on 127.0.0.1, while another
// stream is already playing (a channel switch). Printed beside the same figure for a minimal
// libmpv client (no Qt, no video or audio output) measured in the same run: once switching
// streams in a running core, once with a fresh core per stream.
//
//   bench_playback_start [rounds]     channel switches (default 15 rounds); with a display (run
//                                     it under xvfb-run) also the time from process start to the
//                                     first video frame of the playback screen, measured in child
//                                     processes started with --first-frame URL
#include "model/json.h"
#include "playback/apple_playback.h"
#include "playback/mpv_engine.h"
#include "sample_service.h"
#include "state/player_state.h"
#include "storage/credential_store.h"
#include "storage/vault.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mpv/client.h>
#include <unistd.h>
#include <vector>

using namespace talvo;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The test film (5 s, 320×240 H.264 + AAC) as MP4 and as an HLS live playlist.
bool makeMedia(const QString &folder)
{
    QDir(folder).mkpath(QStringLiteral("live"));
    const QList<QStringList> runs = {
        {"-f",        "lavfi",      "-i",      "testsrc=size=320x240:rate=25:duration=5",
         "-f",        "lavfi",      "-i",      "sine=frequency=440:sample_rate=44100:duration=5",
         "-c:v",      "libx264",    "-preset", "veryfast",
         "-pix_fmt",  "yuv420p",    "-g",      "25",
         "-c:a",      "aac",        "-b:a",    "64k",
         "-movflags", "+faststart", "film.mp4"},
        {"-i", "film.mp4", "-c", "copy", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_flags",
         "omit_endlist", "-hls_segment_filename", "live/segment%d.ts", "live/index.m3u8"},
    };
    for (const QStringList &arguments : runs) {
        QProcess ffmpeg;
        ffmpeg.setWorkingDirectory(folder);
        ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} + arguments);
        if (!ffmpeg.waitForFinished(120'000) || ffmpeg.exitCode() != 0)
            return false;
    }
    return true;
}

struct Served
{
    QTemporaryDir folder;
    sample::SampleService service;
    QUrl film, live;

    bool start()
    {
        if (!folder.isValid() || !makeMedia(folder.path()))
            return false;
        service.addMediaFile("/media/film.mp4", (folder.path() + "/film.mp4").toStdString());
        for (const QString &name : QDir(folder.filePath("live")).entryList(QDir::Files))
            service.addMediaFile("/media/live/" + name.toStdString(),
                                 (folder.path() + "/live/" + name).toStdString());
        const auto port = service.start();
        film = QUrl(QStringLiteral("http://127.0.0.1:%1/media/film.mp4").arg(port));
        live = QUrl(QStringLiteral("http://127.0.0.1:%1/media/live/index.m3u8").arg(port));
        return true;
    }
};

// --- The minimal libmpv client -----------------------------------------------------------------

mpv_handle *minimalCore()
{
    mpv_handle *core = mpv_create();
    mpv_set_option_string(core, "vo", "null");
    mpv_set_option_string(core, "ao", "null");
    mpv_set_option_string(core, "ytdl", "no");
    mpv_set_option_string(core, "hwdec", "no");
    mpv_set_option_string(core, "idle", "yes");
    mpv_initialize(core);
    mpv_observe_property(core, 1, "playback-time", MPV_FORMAT_DOUBLE);
    return core;
}

// loadfile, then wait until playback-time is first above 0. Milliseconds, or -1 on failure.
double minimalLoad(mpv_handle *core, const QByteArray &url, Clock::time_point start)
{
    const char *command[] = {"loadfile", url.constData(), "replace", nullptr};
    mpv_command_async(core, 0, command);
    bool loading = false;
    for (;;) {
        const mpv_event *event = mpv_wait_event(core, 20);
        switch (event->event_id) {
        case MPV_EVENT_NONE:
            return -1;
        case MPV_EVENT_START_FILE:
            loading = true;
            break;
        case MPV_EVENT_END_FILE:
            if (loading &&
                static_cast<const mpv_event_end_file *>(event->data)->reason == MPV_END_FILE_REASON_ERROR)
                return -1;
            break;
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *property = static_cast<const mpv_event_property *>(event->data);
            if (loading && property->format == MPV_FORMAT_DOUBLE &&
                *static_cast<const double *>(property->data) > 0)
                return msSince(start);
            break;
        }
        default:
            break;
        }
    }
}

// --- Figures ---------------------------------------------------------------------------------

struct Series
{
    const char *name;
    std::vector<double> ms;

    void print() const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        if (sorted.empty()) {
            std::printf("  %-58s no samples\n", name);
            return;
        }
        const auto at = [&](double q) {
            return sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size())))];
        };
        std::printf("  %-58s median %7.1f   p90 %7.1f   min %7.1f   max %7.1f   (n=%zu)\n", name, at(0.5),
                    at(0.9), sorted.front(), sorted.back(), sorted.size());
    }
};

// Waits on the Qt event loop until `done` holds (checked whenever something happens).
bool waitFor(const std::function<bool()> &done, int timeoutMs = 20'000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

qint64 firstProgressMs(const QString &message)
{
    static const QString prefix = ApplePlayback::kFirstProgress;
    if (!message.startsWith(prefix) || !message.endsWith(QStringLiteral(" ms")))
        return -1;
    return message.mid(prefix.size(), message.size() - prefix.size() - 3).toLongLong();
}

void firstFrames(const char *self, const QUrl &film, int rounds);

int channelSwitches(const char *self, int rounds)
{
    std::setlocale(LC_NUMERIC, "C");
    Served served;
    if (!served.start()) {
        std::fprintf(stderr, "cannot make or serve the test media (is ffmpeg installed?)\n");
        return 1;
    }

    ApplePlayback playback([] {
        return std::make_unique<MpvEngine>(
            MpvOptions{.video = MpvOptions::Video::None, .audioOutput = "null"});
    });
    mpv_handle *running = minimalCore();

    const QList<QPair<const char *, QUrl>> streams = {{"MP4", served.film}, {"HLS", served.live}};
    Series message[2] = {{"controller: open -> first-progress message (MP4)", {}},
                         {"controller: open -> first-progress message (HLS)", {}}};
    Series position[2] = {{"controller: open -> player's own time > 0 (MP4)", {}},
                          {"controller: open -> player's own time > 0 (HLS)", {}}};
    Series switched[2] = {{"minimal libmpv, running core: loadfile -> time > 0 (MP4)", {}},
                          {"minimal libmpv, running core: loadfile -> time > 0 (HLS)", {}}};
    Series closing{"controller: close of a playing stream (GUI thread busy)", {}};
    Series fresh[2] = {{"minimal libmpv, new core: create -> time > 0 (MP4)", {}},
                       {"minimal libmpv, new core: create -> time > 0 (HLS)", {}}};

    // Something is playing before the first measured switch, in both players.
    playback.open(served.film);
    waitFor([&] { return firstProgressMs(playback.message()) >= 0; });
    minimalLoad(running, served.film.toEncoded(), Clock::now());

    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int which = 0; which < 2; ++which) {
            const QUrl url = streams[which].second;

            // The message keeps the previous stream's figure until the new one is written.
            playback.setMessage(QString());
            const auto closeStart = Clock::now();
            playback.close();
            closing.ms.push_back(msSince(closeStart));
            const auto start = Clock::now();
            double moved = -1;
            playback.open(url);
            QObject::connect(playback.player(), &MediaEngine::positionChanged, playback.player(), [&] {
                if (moved < 0 && playback.player()->position() > 0)
                    moved = msSince(start);
            });
            if (waitFor([&] { return firstProgressMs(playback.message()) >= 0; })) {
                message[which].ms.push_back(double(firstProgressMs(playback.message())));
                if (moved >= 0)
                    position[which].ms.push_back(moved);
            } else {
                ++failures;
            }

            const double inRunning = minimalLoad(running, url.toEncoded(), Clock::now());
            if (inRunning >= 0)
                switched[which].ms.push_back(inRunning);
            else
                ++failures;

            const auto created = Clock::now();
            mpv_handle *core = minimalCore();
            const double inFresh = minimalLoad(core, url.toEncoded(), created);
            mpv_terminate_destroy(core);
            if (inFresh >= 0)
                fresh[which].ms.push_back(inFresh);
            else
                ++failures;
        }
    }
    playback.close();
    mpv_terminate_destroy(running);

    std::printf("Stream start over HTTP on 127.0.0.1, %d rounds, milliseconds%s\n", rounds,
#if defined(__SANITIZE_ADDRESS__)
                " (this build has AddressSanitizer: the controller's own code runs slower)"
#else
                ""
#endif
    );
    for (int which = 0; which < 2; ++which) {
        message[which].print();
        position[which].print();
        switched[which].print();
        fresh[which].print();
    }
    closing.print();
    std::printf(
        "  Each switch closes the playing stream first (timed apart, above). The engine calls its time\n"
        "  observers as soon as the time first moves past 0, so the message follows the player's own time.\n");
    if (failures)
        std::printf("  %d runs did not start\n", failures);

    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        firstFrames(self, served.film, std::min(rounds, 8));
    return failures ? 1 : 0;
}

// --- Process start to first frame ------------------------------------------------------------

// Milliseconds since this process was started, from its start time in /proc (10 ms steps).
double msSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble(); // field 22: starttime
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

const char kScreen[] = R"(
import QtQuick
import QtQuick.Controls.Basic
import Talvo.Playback

ApplicationWindow {
    width: 960
    height: 540
    visible: true
    StackView {
        id: stack
        anchors.fill: parent
    }
    function openEntry(entry, state) {
        return stack.push("qrc:/Talvo/Playback/PlaybackView.qml", {item: entry, playerState: state});
    }
}
)";

// A child process: shows the playback screen for the film at `address` and prints how long after
// its own start the first video frame was on screen.
int firstFrame(int argc, char **argv, const QUrl &address)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    MpvEngine::setDefaults(MpvOptions{.video = MpvOptions::Video::Render, .audioOutput = "null"});

    QTemporaryDir cache;
    MemoryCredentialStore store;
    store.items.insert(Vault::kSourceItem,
                       writeJson(Source{.name = "Bench", .type = "m3u", .address = address.toString()}));
    PlayerState state(Settings{.keychainService = "talvo-bench", .cacheDir = cache.path()}, store);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.loadData(kScreen);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    Media film{.id = "1", .name = "Film", .kind = "movie", .group = "Bench", .ext = "mp4"};
    film.url = address.toString();
    QVariant view;
    QMetaObject::invokeMethod(window, "openEntry", Q_RETURN_ARG(QVariant, view),
                              Q_ARG(QVariant, QVariant::fromValue(film)),
                              Q_ARG(QVariant, QVariant::fromValue(&state)));
    auto *playback = qvariant_cast<ApplePlayback *>(qvariant_cast<QQuickItem *>(view)->property("playback"));

    // The first frame the window shows once the player's time has moved: the picture is there.
    double shown = -1;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (shown < 0 && playback->player() && playback->player()->position() > 0)
            shown = msSinceProcessStart();
    });
    if (!waitFor([&] { return shown >= 0; }))
        return 1;
    std::printf("%.1f\n", shown);
    return 0;
}

// Starts `rounds` child processes, one after another, and collects their figures.
void firstFrames(const char *self, const QUrl &film, int rounds)
{
    Series series{"process start -> first video frame of the playback screen", {}};
    for (int round = 0; round < rounds; ++round) {
        QProcess child;
        // The figure is the child's whole job; its leak report at exit is not.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        child.setProcessEnvironment(environment);
        child.start(QString::fromLocal8Bit(self), {QStringLiteral("--first-frame"), film.toString()});
        // The child needs the service, which runs on this process's threads.
        if (!child.waitForFinished(60'000) || child.exitCode() != 0) {
            std::fprintf(stderr, "first-frame run failed: %s\n",
                         child.readAllStandardError().right(2000).constData());
            continue;
        }
        bool ok = false;
        const double ms = child.readAllStandardOutput().trimmed().toDouble(&ok);
        if (ok)
            series.ms.push_back(ms);
    }
    std::printf("First video frame, new process each time (software OpenGL), milliseconds\n");
    series.print();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && QByteArray(argv[1]) == "--first-frame")
        return firstFrame(argc, argv, QUrl(QString::fromLocal8Bit(argv[2])));
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 15;
    return channelSwitches(argv[0], rounds);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The player the app uses: one libmpv core per open stream. Calls into mpv are asynchronous;
// mpv's wakeup callback only posts a queued call that drains its event queue on the GUI thread.
#pragma once

#include "playback/media_engine.h"

#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <optional>

class QTimer;
struct mpv_handle;
struct mpv_event;

namespace talvo {

// How new mpv players are set up.
struct MpvOptions
{
    // Render: frames go to an MpvVideo item through mpv's render API. None: no video output.
    enum class Video { Render, None };
    Video video = Video::Render;
    // mpv's audio output; empty for mpv's own choice. Without a usable device playback goes on
    // without sound.
    QString audioOutput;
};

// One mpv core. The engine and the video item's renderer share it: the renderer frees its render
// context before letting go, and the last owner destroys the core.
using MpvCore = std::shared_ptr<mpv_handle>;

class MpvEngine final : public MediaEngine
{
    Q_OBJECT

public:
    explicit MpvEngine(MpvOptions options = defaults(), QObject *parent = nullptr);
    ~MpvEngine() override;

    void open(const QUrl &url) override;
    void play() override;
    void pause() override;
    void close() override;
    void seek(double seconds) override;
    void setVolume(double volume) override;
    void setMuted(bool muted) override;
    Token addPeriodicTimeObserver(std::chrono::milliseconds interval, TimeHandler handler) override;
    void removeTimeObserver(Token token) override;

    // The core, for the video item; empty without a core or when frames are not rendered.
    MpvCore renderCore() const;
    // The video item attached its render context: a stream waiting for it is loaded now (mpv
    // must have its video output before the file, or it plays without picture).
    void videoOutputReady();
    // The video item could not attach a render context: the stream cannot be shown.
    void videoOutputFailed();

    // The set-up of players made without explicit options (set before the first player).
    static void setDefaults(MpvOptions options);
    static MpvOptions defaults();
    // mpv cores alive in this process.
    static int liveCores();

private:
    static void wakeup(void *engine);
    void drain();
    void handle(const mpv_event &event);
    void load(const QUrl &url);

    MpvOptions m_options;
    MpvCore m_core;
    std::atomic<bool> m_drainPosted{false};
    std::optional<QUrl> m_pending;
    // Set at each (re)start of playback: the first time past 0 is delivered at once, not on the
    // next tick, as a platform player calls its time observers when time starts moving.
    bool m_announceMovement = true;
    bool m_outputReady = false;
    std::map<Token, QTimer *> m_timers;
};

} // namespace talvo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/mpv_engine.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <mpv/client.h>

namespace talvo {

namespace {

// Counts cores that initialized and are not yet destroyed. It rises after mpv_initialize succeeds
// and falls in the core's deleter.
std::atomic<int> g_liveCores{0};
// The options stored by setDefaults; defaults returns a copy of them.
MpvOptions g_defaults;

// What an asynchronous request or observed property is about (mpv's reply_userdata).
enum Request : uint64_t {
    // Requests start at 1 because fire-and-forget commands pass 0, so their replies never match a
    // request.
    kLoad = 1,
    kTimePos,
    kDuration,
    kPause,
    kVolume,
    kMute,
    kSeekable,
};

// Returns an empty core when mpv_create or mpv_initialize fails. All options are set before
// initialization, and their individual results are not checked.
MpvCore makeCore(const MpvOptions &options)
{
    mpv_handle *handle = mpv_create();
    if (!handle)
        return {};
    const auto set = [handle](const char *name, const QByteArray &value) {
        mpv_set_option_string(handle, name, value.constData());
    };
    set("vo", options.video == MpvOptions::Video::Render ? "libmpv" : "null");
    // An empty audioOutput leaves mpv's own choice of audio output.
    if (!options.audioOutput.isEmpty())
        set("ao", options.audioOutput.toUtf8());
    set("audio-fallback-to-null", "yes");
    set("hwdec", "no");
    set("gpu-hwdec-interop", "no");
    // Otherwise a failing http address is handed to yt-dlp first and fails a second late.
    set("ytdl", "no");
    set("keep-open", "no");
    set("idle", "yes");
    // The player is made paused; the controller starts it.
    set("pause", "yes");
    // The screen draws its own controls: no on-screen display, scripts or configuration of mpv's.
    set("config", "no");
    set("load-scripts", "no");
    set("osc", "no");
    set("load-stats-overlay", "no");
    set("load-osd-console", "no");
    set("load-auto-profiles", "no");
    set("osd-level", "0");
    set("input-default-bindings", "no");
    set("input-vo-keyboard", "no");
    set("terminal", "no");
    // A core that fails to initialize is destroyed without being counted.
    if (mpv_initialize(handle) < 0) {
        mpv_terminate_destroy(handle);
        return {};
    }
    g_liveCores.fetch_add(1);
    return MpvCore(handle, [](mpv_handle *core) {
        mpv_terminate_destroy(core);
        g_liveCores.fetch_sub(1);
    });
}

// Any other format, such as a property with no value, reads as 0.
double doubleValue(const mpv_event_property &property)
{
    return property.format == MPV_FORMAT_DOUBLE ? *static_cast<const double *>(property.data) : 0;
}

// Any other format reads as false.
bool flagValue(const mpv_event_property &property)
{
    return property.format == MPV_FORMAT_FLAG && *static_cast<const int *>(property.data) != 0;
}

} // namespace

// Without a core, nothing is observed and no wakeup is set. Every other method then checks m_core,
// and open reports Failed. The Request values passed here are how handle tells the properties
// apart.
MpvEngine::MpvEngine(MpvOptions options, QObject *parent)
    : MediaEngine(parent), m_options(std::move(options)), m_core(makeCore(m_options))
{
    if (!m_core)
        return;
    mpv_handle *core = m_core.get();
    mpv_observe_property(core, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(core, kDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(core, kPause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(core, kVolume, "volume", MPV_FORMAT_DOUBLE);
    mpv_observe_property(core, kMute, "mute", MPV_FORMAT_FLAG);
    mpv_observe_property(core, kSeekable, "seekable", MPV_FORMAT_FLAG);
    mpv_set_wakeup_callback(core, &MpvEngine::wakeup, this);
}

MpvEngine::~MpvEngine()
{
    if (!m_core)
        return;
    // Returns only when no wakeup callback is running, so none can reach this object afterwards.
    mpv_set_wakeup_callback(m_core.get(), nullptr, nullptr);
    // The video renderer may keep the core a little longer, until it has freed its render
    // context; nothing may play meanwhile.
    const char *stop[] = {"stop", nullptr};
    // Its reply carries 0, so handle ignores it.
    mpv_command_async(m_core.get(), 0, stop);
}

void MpvEngine::setDefaults(MpvOptions options)
{
    g_defaults = std::move(options);
}

MpvOptions MpvEngine::defaults()
{
    return g_defaults;
}

int MpvEngine::liveCores()
{
    return g_liveCores.load();
}

// Gives the core to a renderer only in Render mode; otherwise it returns an empty core.
MpvCore MpvEngine::renderCore() const
{
    return m_options.video == MpvOptions::Video::Render ? m_core : MpvCore{};
}

void MpvEngine::wakeup(void *engine)
{
    // Any mpv thread: only hand the work to the GUI thread, once per burst of events.
    auto *self = static_cast<MpvEngine *>(engine);
    // The first wakeup of a burst posts a drain. Later wakeups see the flag set and post nothing
    // until drain clears it.
    if (!self->m_drainPosted.exchange(true))
        QMetaObject::invokeMethod(
            self, [self] { self->drain(); }, Qt::QueuedConnection);
}

void MpvEngine::drain()
{
    // The flag is cleared before reading, so a wakeup during the loop posts another drain instead
    // of being lost.
    m_drainPosted.store(false);
    mpv_handle *core = m_core.get();
    // An observer of a property may end this engine; stop reading at once then.
    const QPointer<MpvEngine> self(this);
    while (self) {
        // A timeout of 0 makes this read non-blocking; the loop ends at the first MPV_EVENT_NONE.
        const mpv_event *event = mpv_wait_event(core, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handle(*event);
    }
}

void MpvEngine::handle(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto &property = *static_cast<const mpv_event_property *>(event.data);
        switch (event.reply_userdata) {
        case kTimePos:
            updatePosition(doubleValue(property));
            // After a playback restart, the first time-pos above 0 is sent to all time observers
            // once. For example, after a seek to 30, the restart delivers the old position, then a
            // time-pos of 30.0 delivers 30 and clears the flag.
            if (m_announceMovement && position() > 0) {
                m_announceMovement = false;
                deliverTimeToAll(position());
            }
            break;
        case kDuration:
            updateDuration(doubleValue(property));
            break;
        case kPause:
            updatePaused(flagValue(property));
            break;
        case kVolume:
            // Unlike the other properties, a volume with no value is skipped rather than reset to
            // 0.
            if (property.format == MPV_FORMAT_DOUBLE)
                updateVolume(doubleValue(property));
            break;
        case kMute:
            updateMuted(flagValue(property));
            break;
        case kSeekable:
            updateSeekable(flagValue(property));
            break;
        default:
            break;
        }
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        updateStatus(Status::ReadyToPlay);
        break;
    case MPV_EVENT_END_FILE: {
        const auto &end = *static_cast<const mpv_event_end_file *>(event.data);
        // Only an end caused by an error marks the stream Failed; a stop or a normal end leaves
        // the status as it is.
        if (end.reason == MPV_END_FILE_REASON_ERROR)
            updateStatus(Status::Failed);
        break;
    }
    case MPV_EVENT_COMMAND_REPLY:
        // A loadfile that mpv rejects fails the stream here, even before any file event arrives.
        if (event.reply_userdata == kLoad && event.error < 0)
            updateStatus(Status::Failed);
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        // The time jumped (start or seek): observers hear about it at once, and again as soon
        // as it moves past 0.
        m_announceMovement = true;
        deliverTimeToAll(position());
        break;
    default:
        break;
    }
}

void MpvEngine::open(const QUrl &url)
{
    // A new stream starts with its status not yet known.
    updateStatus(Status::Unknown);
    if (!m_core) {
        // Reported like any other failure of the stream: later, to the observers.
        QMetaObject::invokeMethod(
            this, [this] { updateStatus(Status::Failed); }, Qt::QueuedConnection);
        return;
    }
    // In Render mode, loading waits for videoOutputReady. Only the latest address is held.
    if (m_options.video == MpvOptions::Video::Render && !m_outputReady) {
        m_pending = url;
        return;
    }
    load(url);
}

void MpvEngine::load(const QUrl &url)
{
    const QByteArray address = url.toString(QUrl::FullyEncoded).toUtf8();
    const char *command[] = {"loadfile", address.constData(), "replace", nullptr};
    mpv_command_async(m_core.get(), kLoad, command);
}

void MpvEngine::videoOutputReady()
{
    m_outputReady = true;
    if (!m_pending)
        return;
    const QUrl url = *m_pending;
    m_pending.reset();
    // The pending address is cleared before load runs, so it is loaded only once.
    load(url);
}

void MpvEngine::videoOutputFailed()
{
    m_pending.reset();
    // Fails the stream through the status observers, like any other failure.
    updateStatus(Status::Failed);
}

void MpvEngine::play()
{
    if (!m_core)
        return;
    // MPV_FORMAT_FLAG takes an int: 0 plays and 1 pauses.
    int paused = 0;
    mpv_set_property_async(m_core.get(), 0, "pause", MPV_FORMAT_FLAG, &paused);
}

void MpvEngine::pause()
{
    if (!m_core)
        return;
    int paused = 1;
    mpv_set_property_async(m_core.get(), 0, "pause", MPV_FORMAT_FLAG, &paused);
}

void MpvEngine::close()
{
    // Dropping the pending address keeps a later videoOutputReady from loading a closed stream.
    m_pending.reset();
    if (!m_core)
        return;
    const char *stop[] = {"stop", nullptr};
    mpv_command_async(m_core.get(), 0, stop);
}

void MpvEngine::seek(double seconds)
{
    if (!m_core)
        return;
    // For example, 12.3456 becomes "12.346", used as an absolute position.
    const QByteArray target = QByteArray::number(seconds, 'f', 3);
    const char *command[] = {"seek", target.constData(), "absolute", nullptr};
    mpv_command_async(m_core.get(), 0, command);
}

void MpvEngine::setVolume(double volume)
{
    if (!m_core)
        return;
    // For example, 120 becomes 100 and -5 becomes 0.
    double value = qBound(0.0, volume, 100.0);
    mpv_set_property_async(m_core.get(), 0, "volume", MPV_FORMAT_DOUBLE, &value);
}

void MpvEngine::setMuted(bool muted)
{
    if (!m_core)
        return;
    int value = muted ? 1 : 0;
    mpv_set_property_async(m_core.get(), 0, "mute", MPV_FORMAT_FLAG, &value);
}

MediaEngine::Token MpvEngine::addPeriodicTimeObserver(std::chrono::milliseconds interval, TimeHandler handler)
{
    // Each observer gets its own precise timer, owned by the engine. A tick delivers the current
    // position only while the player is not paused. The controller's kTickInterval gives 150 ×
    // 1000 / 600 = 250 ms.
    const Token token = MediaEngine::addPeriodicTimeObserver(interval, std::move(handler));
    auto *timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(interval);
    connect(timer, &QTimer::timeout, this, [this, token] {
        if (!paused())
            deliverTime(token, position());
    });
    timer->start();
    m_timers.emplace(token, timer);
    return token;
}

void MpvEngine::removeTimeObserver(Token token)
{
    // The timer is deleted before the base removes the handler; an unknown token changes nothing.
    if (auto found = m_timers.find(token); found != m_timers.end()) {
        delete found->second;
        m_timers.erase(found);
    }
    MediaEngine::removeTimeObserver(token);
}

} // namespace talvo

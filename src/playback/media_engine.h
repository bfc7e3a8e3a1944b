// SPDX-License-Identifier: GPL-3.0-or-later
// The media player behind one open stream, as the playback controller and the playback screen
// see it. The app plays through libmpv (MpvEngine); unit tests script a fake.
#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <map>

namespace talvo {

class MediaEngine : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Players are made by the playback controller")
    Q_PROPERTY(bool paused READ paused NOTIFY pausedChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool seekable READ seekable NOTIFY seekableChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY mutedChanged)

public:
    // The state of the stream in the player. Only Failed is acted on.
    enum class Status { Unknown, ReadyToPlay, Failed };
    Q_ENUM(Status)

    // Identifies one registered observer; 0 is never handed out.
    using Token = quint64;
    using StatusHandler = std::function<void(Status)>;
    using TimeHandler = std::function<void(double seconds)>;

    explicit MediaEngine(QObject *parent = nullptr) : QObject(parent) {}

    // Puts the stream at `url` into the player, replacing any current one. Does not start it.
    virtual void open(const QUrl &url) = 0;
    Q_INVOKABLE virtual void play() = 0;
    Q_INVOKABLE virtual void pause() = 0;
    // Detaches the current stream: playback stops and the stream's network reads end.
    virtual void close() = 0;
    // Moves to `seconds` from the start of the stream.
    Q_INVOKABLE virtual void seek(double seconds) = 0;
    virtual void setVolume(double volume) = 0; // 0 … 100
    virtual void setMuted(bool muted) = 0;

    // Tells `handler` every new status of the stream; the status at the time of the call is not
    // delivered. Handlers run on the GUI thread.
    virtual Token observeStatus(StatusHandler handler);
    virtual void invalidate(Token observation);
    // Calls `handler` with the playback time every `interval` while the player runs, and when the
    // time jumps (a seek or a restart). Handlers run on the GUI thread.
    virtual Token addPeriodicTimeObserver(std::chrono::milliseconds interval, TimeHandler handler);
    virtual void removeTimeObserver(Token token);

    qsizetype statusObserverCount() const { return qsizetype(m_statusObservers.size()); }
    qsizetype timeObserverCount() const { return qsizetype(m_timeObservers.size()); }

    Q_INVOKABLE void togglePause()
    {
        if (m_paused)
            play();
        else
            pause();
    }

    Status status() const { return m_status; }
    bool paused() const { return m_paused; }
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    bool seekable() const { return m_seekable; }
    double volume() const { return m_volume; }
    bool muted() const { return m_muted; }

signals:
    void pausedChanged();
    void positionChanged();
    void durationChanged();
    void seekableChanged();
    void volumeChanged();
    void mutedChanged();

protected:
    // What the player reports. Each notifies only on a change.
    void updatePaused(bool paused);
    void updatePosition(double seconds);
    void updateDuration(double seconds);
    void updateSeekable(bool seekable);
    void updateVolume(double volume);
    void updateMuted(bool muted);
    // Records the new status and tells the status observers when it changed.
    void updateStatus(Status status);
    // Calls one time observer, or all of them, with `seconds`.
    void deliverTime(Token token, double seconds);
    void deliverTimeToAll(double seconds);

    struct TimeObserver
    {
        std::chrono::milliseconds interval;
        TimeHandler handler;
    };
    const std::map<Token, TimeObserver> &timeObservers() const { return m_timeObservers; }

private:
    Status m_status = Status::Unknown;
    bool m_paused = true;
    double m_position = 0;
    double m_duration = 0;
    bool m_seekable = false;
    double m_volume = 100;
    bool m_muted = false;
    Token m_lastToken = 0;
    std::map<Token, StatusHandler> m_statusObservers;
    std::map<Token, TimeObserver> m_timeObservers;
};

} // namespace talvo

// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted player for the controller's unit tests: records what is asked of it, in order, and
// delivers the statuses and times a test tells it to.
#pragma once

#include "playback/apple_playback.h"
#include "playback/media_engine.h"

#include <QList>
#include <QPointer>
#include <QStringList>

namespace talvo::testing {

// Each call is written to the shared log before being passed on to the MediaEngine base. Observer
// registration therefore still goes through the base's own handling, which the tests query through
// statusObserverCount, timeObserverCount and paused.
class FakeEngine final : public MediaEngine
{
    Q_OBJECT

public:
    // The log is held by reference and written in the destructor, so it must outlive every engine.
    // FakePlayers keeps it next to the engines it makes.
    explicit FakeEngine(QStringList &log) : m_log(log) {}
    ~FakeEngine() override { m_log << QStringLiteral("destroyed"); }

    void open(const QUrl &url) override { m_log << QStringLiteral("open ") + url.toString(); }
    void play() override
    {
        m_log << QStringLiteral("play");
        // Play and pause also update the paused state, which callSequence checks after open.
        updatePaused(false);
    }
    void pause() override
    {
        m_log << QStringLiteral("pause");
        updatePaused(true);
    }
    void close() override { m_log << QStringLiteral("close"); }
    void seek(double seconds) override { m_log << QStringLiteral("seek %1").arg(seconds); }
    // Volume and mute change state only and are not logged, so they never appear in the expected
    // call lists.
    void setVolume(double volume) override { updateVolume(volume); }
    void setMuted(bool muted) override { updateMuted(muted); }

    Token observeStatus(StatusHandler handler) override
    {
        m_log << QStringLiteral("observe status");
        return MediaEngine::observeStatus(std::move(handler));
    }
    void invalidate(Token observation) override
    {
        m_log << QStringLiteral("invalidate");
        MediaEngine::invalidate(observation);
    }
    Token addPeriodicTimeObserver(std::chrono::milliseconds interval, TimeHandler handler) override
    {
        m_log << QStringLiteral("add time observer %1 ms").arg(interval.count());
        return MediaEngine::addPeriodicTimeObserver(interval, std::move(handler));
    }
    void removeTimeObserver(Token token) override
    {
        m_log << QStringLiteral("remove time observer");
        MediaEngine::removeTimeObserver(token);
    }

    // What the platform would report.
    void report(Status status) { updateStatus(status); }
    // Sets the position, then calls every time observer at once on the caller's thread, as a
    // periodic observer firing would.
    void tick(double seconds)
    {
        updatePosition(seconds);
        deliverTimeToAll(seconds);
    }

private:
    QStringList &m_log;
};

// Makes fake players for a controller and keeps track of them.
struct FakePlayers
{
    QStringList log;
    // A QPointer goes null when its engine is destroyed. made therefore records every engine ever
    // created, while alive counts only those still existing.
    QList<QPointer<FakeEngine>> made;

    ApplePlayback::EngineFactory factory()
    {
        // The factory captures this, so FakePlayers must outlive whatever holds the factory.
        // Controller declares players before playback for that reason.
        return [this] {
            auto engine = std::make_unique<FakeEngine>(log);
            made << engine.get();
            return engine;
        };
    }
    // Can return null when the most recent engine has already been destroyed.
    FakeEngine *last() const { return made.isEmpty() ? nullptr : made.last().data(); }
    int alive() const
    {
        int count = 0;
        for (const auto &engine : made)
            count += engine ? 1 : 0;
        return count;
    }
};

} // namespace talvo::testing

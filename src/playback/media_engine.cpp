// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/media_engine.h"

#include <vector>

namespace talvo {

// Each update setter stores the value and emits its signal only when the value differs, so a
// repeated report from the player is silent.
void MediaEngine::updatePaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    emit pausedChanged();
}

void MediaEngine::updatePosition(double seconds)
{
    if (m_position == seconds)
        return;
    m_position = seconds;
    emit positionChanged();
}

void MediaEngine::updateDuration(double seconds)
{
    if (m_duration == seconds)
        return;
    m_duration = seconds;
    emit durationChanged();
}

void MediaEngine::updateSeekable(bool seekable)
{
    if (m_seekable == seekable)
        return;
    m_seekable = seekable;
    emit seekableChanged();
}

void MediaEngine::updateVolume(double volume)
{
    if (m_volume == volume)
        return;
    m_volume = volume;
    emit volumeChanged();
}

void MediaEngine::updateMuted(bool muted)
{
    if (m_muted == muted)
        return;
    m_muted = muted;
    emit mutedChanged();
}

// Status and time observers draw from one counter. Tokens never collide across the two maps, and
// the first one handed out is 1.
MediaEngine::Token MediaEngine::observeStatus(StatusHandler handler)
{
    const Token token = ++m_lastToken;
    m_statusObservers.emplace(token, std::move(handler));
    return token;
}

void MediaEngine::invalidate(Token observation)
{
    m_statusObservers.erase(observation);
}

MediaEngine::Token MediaEngine::addPeriodicTimeObserver(std::chrono::milliseconds interval,
                                                        TimeHandler handler)
{
    const Token token = ++m_lastToken;
    m_timeObservers.emplace(token, TimeObserver{interval, std::move(handler)});
    return token;
}

void MediaEngine::removeTimeObserver(Token token)
{
    m_timeObservers.erase(token);
}

// Tokens are copied out first and each is looked up again before its call. A handler that removes
// a later observer stops that call, and the map is never walked while it changes.
void MediaEngine::updateStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    // A handler may invalidate observers (its own included) while the list is walked.
    std::vector<Token> tokens;
    for (const auto &[token, handler] : m_statusObservers)
        tokens.push_back(token);
    for (Token token : tokens) {
        auto found = m_statusObservers.find(token);
        if (found == m_statusObservers.end())
            continue;
        // The handler is copied before it runs, because a handler that invalidates itself erases
        // the std::function it is running in.
        StatusHandler handler = found->second;
        handler(status);
    }
}

// An unknown or already removed token is ignored. The handler is copied for the same reason as in
// updateStatus.
void MediaEngine::deliverTime(Token token, double seconds)
{
    auto found = m_timeObservers.find(token);
    if (found == m_timeObservers.end())
        return;
    TimeHandler handler = found->second.handler;
    handler(seconds);
}

void MediaEngine::deliverTimeToAll(double seconds)
{
    std::vector<Token> tokens;
    for (const auto &[token, observer] : m_timeObservers)
        tokens.push_back(token);
    for (Token token : tokens)
        deliverTime(token, seconds);
}

} // namespace talvo

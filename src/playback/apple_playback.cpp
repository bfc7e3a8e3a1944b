// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/apple_playback.h"

#include "catalogue/catalogue.h"
#include "model/errors.h"
#include "playback/mpv_engine.h"
#include "state/player_state.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace talvo {

namespace {

// Runs `task` on the GUI thread as a task of its own, after whatever is running now.
template <typename Task>
void schedule(Task task)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

} // namespace

ApplePlayback::ApplePlayback(QObject *parent)
    : ApplePlayback([] { return std::make_unique<MpvEngine>(); }, parent)
{
}

ApplePlayback::ApplePlayback(EngineFactory makePlayer, QObject *parent)
    : QObject(parent), m_makePlayer(std::move(makePlayer))
{
    m_opened.start();
}

// Ending the controller does not run `close`: the player simply goes with it, and the
// callbacks it had registered go with the player.
ApplePlayback::~ApplePlayback() = default;

void ApplePlayback::setMessage(const QString &message)
{
    if (m_message == message)
        return;
    m_message = message;
    emit messageChanged();
}

void ApplePlayback::open(const QUrl &url)
{
    close();
    m_opened.start();
    m_firstProgress = false;

    std::unique_ptr<MediaEngine> player = m_makePlayer();
    player->open(url);
    m_player = std::move(player);
    emit playerChanged();

    // Both callbacks hold the controller weakly and hand their work to the GUI thread as a
    // separate task; a controller that has gone by then is left alone.
    const QPointer<ApplePlayback> weak(this);
    m_observation = m_player->observeStatus([weak](MediaEngine::Status status) {
        if (status != MediaEngine::Status::Failed)
            return;
        schedule([weak] {
            if (weak)
                weak->streamFailed();
        });
    });
    m_ticking = m_player->addPeriodicTimeObserver(kTickInterval, [weak](double seconds) {
        schedule([weak, seconds] {
            if (weak)
                weak->noteProgress(seconds);
        });
    });
    m_player->play();
}

void ApplePlayback::close()
{
    if (m_observation && m_player)
        m_player->invalidate(*m_observation);
    m_observation.reset();
    if (m_ticking && m_player)
        m_player->removeTimeObserver(*m_ticking);
    m_ticking.reset();
    if (!m_player)
        return;
    m_player->pause();
    m_player->close();
    // Published as gone before it is destroyed, so that nothing shown still points at it.
    std::unique_ptr<MediaEngine> released = std::move(m_player);
    emit playerChanged();
    released.reset();
}

void ApplePlayback::streamFailed()
{
    setMessage(kCannotPlay);
    close();
}

void ApplePlayback::noteProgress(double seconds)
{
    if (m_firstProgress || !(seconds > 0))
        return;
    m_firstProgress = true;
    const qint64 elapsedMs = m_opened.nsecsElapsed() / 1'000'000;
    setMessage(kFirstProgress + QString::number(elapsedMs) + QStringLiteral(" ms"));
}

QUrl ApplePlayback::streamAddress(PlayerState *state, const Media &media)
{
    if (!state || !state->hasSource())
        return {};
    try {
        return Catalogue(*state->source()).stream(media);
    } catch (...) {
        setMessage(messageForCurrentException());
        return {};
    }
}

} // namespace talvo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/episodes_loader.h"

#include "catalogue/catalogue.h"
#include "model/errors.h"
#include "state/media_list_model.h"
#include "state/player_state.h"

namespace talvo {

EpisodesLoader::EpisodesLoader(QObject *parent) : QObject(parent), m_episodes(new MediaListModel(this)) {}

void EpisodesLoader::setPlayerState(PlayerState *state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit playerStateChanged();
}

void EpisodesLoader::setSeries(const Media &series)
{
    if (m_series == series)
        return;
    m_series = series;
    emit seriesChanged();
}

void EpisodesLoader::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

QCoro::Task<> EpisodesLoader::load()
{
    if (!m_state || !m_state->hasSource())
        co_return;
    // The object may be destroyed while the request is awaited, so every use after the wait first
    // checks this guard.
    QPointer<EpisodesLoader> self(this);
    // The catalogue and the series are copied into the coroutine frame. They stay alive across the
    // wait, and a series changed meanwhile does not change the request.
    const Catalogue catalogue(*m_state->source());
    const Media series = m_series;
    try {
        MediaList episodes = co_await catalogue.episodes(series);
        if (!self)
            co_return;
        // This is read before the list is moved into the model.
        const bool none = episodes.isEmpty();
        m_episodes->setItems(std::move(episodes));
        if (none)
            setError(QStringLiteral("No Episodes Available."));
    } catch (...) {
        if (!self)
            co_return;
        setError(messageForCurrentException());
    }
}

// Wraps the task so that QML can wait on it.
QCoro::QmlTask EpisodesLoader::startLoad()
{
    return load();
}

} // namespace talvo

// SPDX-License-Identifier: GPL-3.0-or-later
// Fetches one series' episodes from the connected account for the episodes screen.
#pragma once

#include "model/records.h"
#include "state/media_list_model.h"
#include "state/player_state.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <qcoroqmltask.h>
#include <qcorotask.h>

namespace talvo {

class EpisodesLoader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        talvo::PlayerState *playerState READ playerState WRITE setPlayerState NOTIFY playerStateChanged)
    Q_PROPERTY(talvo::Media series READ series WRITE setSeries NOTIFY seriesChanged)
    Q_PROPERTY(QString seriesName READ seriesName NOTIFY seriesChanged)
    Q_PROPERTY(talvo::MediaListModel *episodes READ episodes CONSTANT)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit EpisodesLoader(QObject *parent = nullptr);

    PlayerState *playerState() const { return m_state; }
    void setPlayerState(PlayerState *state);
    Media series() const { return m_series; }
    void setSeries(const Media &series);
    QString seriesName() const { return m_series.name; }
    MediaListModel *episodes() const { return m_episodes; }
    QString error() const { return m_error; }

    // Asks the connected account for the episodes. On success they replace `episodes` (an empty
    // answer also sets "No Episodes Available."); on failure `error` is set and the episodes stay.
    // Neither is cleared first, and an error once set stays. Without an account nothing happens.
    QCoro::Task<> load();
    Q_INVOKABLE QCoro::QmlTask startLoad();

signals:
    void playerStateChanged();
    void seriesChanged();
    void errorChanged();

private:
    void setError(const QString &error);

    QPointer<PlayerState> m_state;
    Media m_series;
    MediaListModel *m_episodes;
    QString m_error;
};

} // namespace talvo

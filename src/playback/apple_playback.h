// SPDX-License-Identifier: GPL-3.0-or-later
// The playback controller behind one playback screen: owns the player of the open stream,
// watches it for failure, notes the first progress, and tears everything down on request.
#pragma once

#include "model/records.h"
#include "playback/media_engine.h"
#include "state/player_state.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace talvo {

class ApplePlayback : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Present while a stream is open.
    Q_PROPERTY(talvo::MediaEngine *player READ player NOTIFY playerChanged)
    // The status line the screen shows while there is no player.
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)

public:
    using EngineFactory = std::function<std::unique_ptr<MediaEngine>()>;

    static inline const QString kPreparing = QStringLiteral("Preparing AVPlayer…");
    static inline const QString kCannotPlay =
        QStringLiteral("This Stream Cannot Be Played By AVPlayer. Check Codec, TLS And Source Availability.");
    static inline const QString kFirstProgress = QStringLiteral("AVPlayer First Progress: ");
    // 150 ticks of 1/600 s.
    static constexpr std::chrono::milliseconds kTickInterval{150 * 1000 / 600};

    // Plays through mpv with MpvEngine's default set-up.
    explicit ApplePlayback(QObject *parent = nullptr);
    // Plays through the players `makePlayer` returns, one per opened stream.
    explicit ApplePlayback(EngineFactory makePlayer, QObject *parent = nullptr);
    ~ApplePlayback() override;

    MediaEngine *player() const { return m_player.get(); }
    QString message() const { return m_message; }
    void setMessage(const QString &message);

    // Opens the stream at `url` and starts playing it; failures arrive later through the
    // player's status.
    Q_INVOKABLE void open(const QUrl &url);
    // Stops and releases the current stream. Safe when nothing is open.
    Q_INVOKABLE void close();

    // The playback screen's first step: the address the connected account plays `media` from.
    // Empty when no account is connected; empty too when the catalogue refuses, and `message`
    // then says why.
    Q_INVOKABLE QUrl streamAddress(talvo::PlayerState *state, const talvo::Media &media);

signals:
    void playerChanged();
    void messageChanged();

private:
    void streamFailed();
    void noteProgress(double seconds);

    EngineFactory m_makePlayer;
    std::unique_ptr<MediaEngine> m_player;
    QString m_message = kPreparing;
    std::optional<MediaEngine::Token> m_observation;
    std::optional<MediaEngine::Token> m_ticking;
    QElapsedTimer m_opened;
    bool m_firstProgress = false;
};

} // namespace talvo

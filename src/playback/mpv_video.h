// SPDX-License-Identifier: GPL-3.0-or-later
// The video item: draws the frames of an MpvEngine through mpv's OpenGL render API.
#pragma once

#include "playback/media_engine.h"

#include <QPointer>
#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace talvo {

struct FrameSink;

class MpvVideo : public QQuickFramebufferObject
{
    Q_OBJECT
    QML_ELEMENT
    // The player whose frames are shown; anything but an mpv player shows black.
    Q_PROPERTY(talvo::MediaEngine *engine READ engine WRITE setEngine NOTIFY engineChanged)

public:
    explicit MpvVideo(QQuickItem *parent = nullptr);
    ~MpvVideo() override;

    Renderer *createRenderer() const override;

    MediaEngine *engine() const { return m_engine; }
    void setEngine(MediaEngine *engine);

signals:
    void engineChanged();

private:
    friend class MpvRenderer;
    QPointer<MediaEngine> m_engine;
    QMetaObject::Connection m_engineGone;
    // mpv's update callback reaches this item through the sink, which the destructor empties.
    std::shared_ptr<FrameSink> m_sink;
};

} // namespace talvo

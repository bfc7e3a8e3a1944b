// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/mpv_video.h"

#include "playback/mpv_engine.h"

#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <mpv/render_gl.h>
#include <mutex>

namespace talvo {

struct FrameSink
{
    std::mutex mutex;
    MpvVideo *item = nullptr;
};

namespace {

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

// Any mpv thread: a new frame is due. Only asks the item, if it still exists, to redraw.
void frameDue(void *sink)
{
    auto *frames = static_cast<FrameSink *>(sink);
    std::lock_guard lock(frames->mutex);
    if (MpvVideo *item = frames->item)
        QMetaObject::invokeMethod(
            item, [item] { item->update(); }, Qt::QueuedConnection);
}

} // namespace

// Lives on the render thread. Owns the render context, and shares the core so that the core
// outlives the context.
class MpvRenderer final : public QQuickFramebufferObject::Renderer
{
public:
    ~MpvRenderer() override { release(); }

    void synchronize(QQuickFramebufferObject *item) override
    {
        // The GUI thread is blocked here, so the item and its engine can be read.
        auto *video = static_cast<MpvVideo *>(item);
        auto *engine = qobject_cast<MpvEngine *>(video->m_engine.data());
        const MpvCore core = engine ? engine->renderCore() : MpvCore{};
        if (core == m_core || (core && core == m_refused.lock()))
            return;
        release();
        if (!core)
            return;
        mpv_opengl_init_params gl{&procAddress, nullptr};
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&m_context, core.get(), params) < 0) {
            m_context = nullptr;
            m_refused = core;
            QMetaObject::invokeMethod(
                engine, [engine] { engine->videoOutputFailed(); }, Qt::QueuedConnection);
            return;
        }
        m_core = core;
        m_sink = video->m_sink;
        mpv_render_context_set_update_callback(m_context, &frameDue, m_sink.get());
        QMetaObject::invokeMethod(
            engine, [engine] { engine->videoOutputReady(); }, Qt::QueuedConnection);
    }

    void render() override
    {
        QOpenGLFramebufferObject *target = framebufferObject();
        if (!m_context) {
            QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            return;
        }
        mpv_opengl_fbo fbo{static_cast<int>(target->handle()), target->width(), target->height(), 0};
        int flipY = 0;
        // Drawing must never wait for a frame's display time: this may be the GUI thread.
        int block = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(m_context, params);
        QQuickOpenGLUtils::resetOpenGLState();
    }

private:
    // Frees the render context (on this thread, with its OpenGL context current), then lets go
    // of the core, which goes with its last owner.
    void release()
    {
        if (m_context) {
            mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
            mpv_render_context_free(m_context);
            m_context = nullptr;
        }
        m_core.reset();
        m_sink.reset();
    }

    MpvCore m_core;
    std::weak_ptr<mpv_handle> m_refused; // a core that could not get a render context
    mpv_render_context *m_context = nullptr;
    std::shared_ptr<FrameSink> m_sink;
};

MpvVideo::MpvVideo(QQuickItem *parent)
    : QQuickFramebufferObject(parent), m_sink(std::make_shared<FrameSink>())
{
    m_sink->item = this;
}

MpvVideo::~MpvVideo()
{
    {
        std::lock_guard lock(m_sink->mutex);
        m_sink->item = nullptr;
    }
    // The renderer goes at the window's next synchronisation, and the core with it.
    if (QQuickWindow *shown = window())
        shown->update();
}

QQuickFramebufferObject::Renderer *MpvVideo::createRenderer() const
{
    return new MpvRenderer;
}

void MpvVideo::setEngine(MediaEngine *engine)
{
    if (m_engine == engine)
        return;
    disconnect(m_engineGone);
    m_engine = engine;
    // A player that goes away lets the renderer release its core at the next frame.
    if (m_engine)
        m_engineGone = connect(m_engine, &QObject::destroyed, this, [this] { update(); });
    emit engineChanged();
    update();
}

} // namespace talvo

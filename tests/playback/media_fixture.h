// SPDX-License-Identifier: GPL-3.0-or-later
// The playback test media (made by ffmpeg at build time) served over HTTP on 127.0.0.1 by the
// sample service, with the broken streams the failure tests need.
#pragma once

#include "sample_service.h"

#include <QString>
#include <QTemporaryDir>
#include <QUrl>

namespace talvo::testing {

class MediaFixture
{
public:
    MediaFixture();
    ~MediaFixture();

    sample::SampleService &service() { return m_service; }
    QUrl url(const QString &path) const;

    QUrl film() const { return url(QStringLiteral("/media/film.mp4")); }
    QUrl live() const { return url(QStringLiteral("/media/live/index.m3u8")); }
    // 404.
    QUrl missing() const { return url(QStringLiteral("/media/missing.mp4")); }
    // A text file served as video/mp4.
    QUrl notMedia() const { return url(QStringLiteral("/media/notes.mp4")); }
    // A picture-only MP4 whose codec is unknown.
    QUrl unplayable() const { return url(QStringLiteral("/media/unplayable.mp4")); }
    // The film, answered only after a minute (the service cuts the wait short when it stops).
    QUrl stalled() const { return url(QStringLiteral("/media/stalled.mp4")); }
    // How many requests reached the stalled address.
    int stalledRequests() const;

    // An address on 127.0.0.1 where nothing listens.
    static QUrl closedPort();
    static QString mediaFolder() { return QStringLiteral(TALVO_TEST_MEDIA); }

private:
    QTemporaryDir m_scratch;
    sample::SampleService m_service;
    quint16 m_port = 0;
};

} // namespace talvo::testing

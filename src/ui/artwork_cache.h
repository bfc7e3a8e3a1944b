// SPDX-License-Identifier: GPL-3.0-or-later
// The network client QML images load artwork with: it keeps what it fetched in a disk cache, so
// that browsing a library again does not fetch its artwork again. Only the QML engine uses it;
// catalogue requests, whose addresses carry account passwords, go through the transport's own
// client, which has no disk cache.
#pragma once

#include <QQmlNetworkAccessManagerFactory>
#include <QString>

namespace talvo {

class ArtworkNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    static constexpr qint64 kMaximumCacheBytes = 256LL * 1024 * 1024;

    explicit ArtworkNetworkFactory(QString cacheDir);
    // Called by the engine, possibly from its image loading threads.
    QNetworkAccessManager *create(QObject *parent) override;

private:
    const QString m_cacheDir;
};

} // namespace talvo

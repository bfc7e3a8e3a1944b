// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/artwork_cache.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>

namespace talvo {

ArtworkNetworkFactory::ArtworkNetworkFactory(QString cacheDir) : m_cacheDir(std::move(cacheDir)) {}

// Each call builds its own manager and disk cache over the one directory. The cache is the
// manager's child, so both are deleted with `parent`.
QNetworkAccessManager *ArtworkNetworkFactory::create(QObject *parent)
{
    auto *network = new QNetworkAccessManager(parent);
    auto *cache = new QNetworkDiskCache(network);
    cache->setCacheDirectory(m_cacheDir);
    cache->setMaximumCacheSize(kMaximumCacheBytes);
    network->setCache(cache);
    // Redirects are followed except from HTTPS to HTTP.
    network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    return network;
}

} // namespace talvo

// SPDX-License-Identifier: GPL-3.0-or-later
// The QML engine's artwork client keeps what it fetched on disk, so artwork shows again without
// the network.
#include "sample_service.h"
#include "ui/artwork_cache.h"

#include <QAbstractNetworkCache>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace talvo;

namespace {

// Result of one request: the error code, the whole body and whether Qt says the reply was served
// from the cache; a wait that runs out is reported as TimeoutError with an empty body.
struct Fetched
{
    QNetworkReply::NetworkError error;
    QByteArray body;
    bool fromCache;
};

// Sends one GET with the given cache load control and blocks for up to ten seconds on the finished
// signal. The isFinished check comes first because a reply that already finished emitted its
// signal before the spy existed, so waiting would only time out. The unique_ptr deletes the reply
// on return, after its body has been read.
Fetched fetch(QNetworkAccessManager &network, const QUrl &url, QNetworkRequest::CacheLoadControl control)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, control);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(10'000))
        return {QNetworkReply::TimeoutError, {}, false};
    return {reply->error(), reply->readAll(),
            reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool()};
}

} // namespace

class ArtworkCacheTest : public QObject
{
    Q_OBJECT

private slots:
    void artworkIsKeptOnDisk()
    {
        const std::string picture = "\x89PNG\r\n\x1a\nnot really a picture, but bytes to keep";
        sample::SampleService service;
        // The max-age header gives the stored copy a day of freshness, so a later request can be
        // answered from the disk.
        service.setReply("/art/cover.png",
                         sample::Reply{200, picture, "image/png", {{"Cache-Control", "max-age=86400"}}});
        service.start();
        const QUrl url(QString::fromStdString(service.baseUrl() + "/art/cover.png"));

        QTemporaryDir dir;
        const QString folder = dir.filePath("artwork");
        ArtworkNetworkFactory factory(folder);
        QObject owner;
        QNetworkAccessManager *network = factory.create(&owner);
        QVERIFY(network->cache());
        // The cache is a child of the manager in the Qt object tree, so deleting the manager also
        // deletes its cache.
        QCOMPARE(network->cache()->parent(), network);

        // PreferNetwork must reach the service, so the reply is not from the cache; the metadata
        // check then shows it was written to the folder.
        const Fetched first = fetch(*network, url, QNetworkRequest::PreferNetwork);
        QCOMPARE(first.error, QNetworkReply::NoError);
        QCOMPARE(first.body.toStdString(), picture);
        QVERIFY(!first.fromCache);
        QVERIFY(network->cache()->metaData(url).isValid());

        // Another client of the same folder (the engine makes one per loading thread), with the
        // service gone: the picture comes from the disk.
        service.stop();
        // A second manager from the same factory, with the service stopped, can only get the body
        // from the shared folder, which fromCache confirms.
        QNetworkAccessManager *other = factory.create(&owner);
        const Fetched again = fetch(*other, url, QNetworkRequest::PreferCache);
        QCOMPARE(again.error, QNetworkReply::NoError);
        QCOMPARE(again.body.toStdString(), picture);
        QVERIFY(again.fromCache);
    }
};

QTEST_GUILESS_MAIN(ArtworkCacheTest)
#include "test_artwork_cache.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// TalvoPlayerApp: builds the object graph (settings, keyring, the one PlayerState) and loads the
// root screen. Everything else lives in the layer libraries.
#include "state/player_state.h"
#include "storage/secret_service_store.h"
#include "ui/artwork_cache.h"

#include <QCoroQml>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <clocale>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    // The video item renders with OpenGL; this must be chosen before any window exists.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(u"talvo-player"_s);
    QGuiApplication::setOrganizationName(u"talvo"_s);
    QGuiApplication::setApplicationDisplayName(u"Talvo Player"_s);
    // libmpv parses numbers with the C locale.
    std::setlocale(LC_NUMERIC, "C");
    QQuickStyle::setStyle(u"Basic"_s);

    const talvo::Settings settings = talvo::Settings::fromBuild();
    talvo::SecretServiceStore keyring(settings.keychainService);
    talvo::PlayerState state(settings, keyring);

    // The screens chain on the state's tasks with .then().
    QCoro::Qml::registerTypes();

    // Artwork is kept on disk under the cache folder; nothing else goes through this client.
    // The factory outlives the engine that uses it.
    talvo::ArtworkNetworkFactory artwork(QDir(settings.cacheDir).filePath(u"artwork"_s));
    QQmlApplicationEngine engine;
    engine.setNetworkAccessManagerFactory(&artwork);
    // The QML modules are linked in; their files live under qrc:/<URI as path>/.
    engine.addImportPath(u"qrc:/"_s);
    engine.setInitialProperties({{u"playerState"_s, QVariant::fromValue(&state)}});
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(u"qrc:/Talvo/Ui/Main.qml"_s));
    return app.exec();
}

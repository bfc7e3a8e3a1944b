// SPDX-License-Identifier: GPL-3.0-or-later
// The screens, driven by clicks and typing under Xvfb: the real PlayerRoot over a real PlayerState
// that talks to the sample service on 127.0.0.1 and keeps its account in the session's keyring.
// The QML side (tests/ui/qml) reaches this fixture as the singleton Talvo.Test/Fixture.
#include "model/errors.h"
#include "model/json.h"
#include "playback/mpv_engine.h"
#include "sample_service.h"
#include "state/player_state.h"
#include "storage/secret_service_store.h"
#include "storage/vault.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoroQml>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QUuid>
#include <QtQuickTest>

#include <clocale>
#include <dlfcn.h>
#include <link.h>
#include <memory>
#include <vector>

// libsecret's GLib headers use "signals" as a name, which Qt defines as a keyword.
#undef signals
#include <libsecret/secret.h>
#define signals Q_SIGNALS

using namespace talvo;
using sample::CatalogueData;
using sample::Fault;
using sample::PortalAccount;
using sample::Reply;
using sample::SampleService;

namespace {

constexpr const char *kUser = "viewer";
constexpr const char *kPassword = "s3cret pass";
constexpr const char *kPortalToken = "screens-portal-token";

// A small catalogue whose every count and name the tests know; `base` is the service's address.
CatalogueData catalogue(const std::string &base)
{
    CatalogueData data;
    data.actions["get_live_categories"] = R"([{"category_id":"1","category_name":"News"},
                                               {"category_id":2,"category_name":"Sports"}])";
    data.actions["get_live_streams"] = R"([
        {"stream_id":11,"name":"BBC News","category_id":"1","stream_icon":")" +
                                       base + R"(/art/news.png"},
        {"stream_id":12,"name":"NEWS 24","category_id":"1","stream_icon":""},
        {"stream_id":13,"name":"Nèws Paris","category_id":"1"},
        {"stream_id":14,"name":"Sport One","category_id":"2"},
        {"stream_id":15,"name":"Sportsnet","category_id":2}])";
    data.actions["get_vod_categories"] = R"([{"category_id":"10","category_name":"Action"}])";
    data.actions["get_vod_streams"] = R"([
        {"stream_id":21,"name":"The Long Road","category_id":"10","container_extension":"mp4"},
        {"stream_id":22,"name":"News Of The World","category_id":"10","container_extension":"mp4"}])";
    data.actions["get_series_categories"] = R"([{"category_id":"30","category_name":"Drama"}])";
    data.actions["get_series"] = R"([
        {"series_id":31,"name":"Harbour Lights","category_id":"30","cover":""},
        {"series_id":32,"name":"Empty Show","category_id":"30"},
        {"series_id":33,"name":"Broken Show","category_id":"30"}])";
    data.seriesInfo["31"] = R"({"episodes":{
        "2":[{"id":3201,"title":"Storm","container_extension":"mp4"}],
        "1":[{"id":3101,"title":"Arrival","container_extension":"mp4"},
             {"id":3102,"title":"Harbour","container_extension":"mp4"}]}})";
    data.seriesInfo["32"] = R"({"episodes":{}})";
    data.seriesInfo["33"] = R"({"info":{"name":"Broken Show"}})";
    data.playlist = "#EXTM3U\n"
                    "#EXTINF:-1 group-title=\"News\",Playlist News\n"
                    "{{base}}/live/viewer/pass/1.ts\n"
                    "#EXTINF:-1 group-title=\"Films\",Playlist Film\n"
                    "{{base}}/movie/viewer/pass/2.mp4\n"
                    "#EXTINF:-1 group-title=\"Films\",Second Film\n"
                    "{{base}}/movie/viewer/pass/3.mp4\n";
    return data;
}

QByteArray artwork()
{
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Mesa unloads its driver when the last OpenGL context of a window goes, which here happens before
// the leak check at exit; the driver's own allocations would then show as leaks of an unknown
// module instead of being matched by the driver's name in the suppressions. Loading the driver
// once and pinning it keeps it, and its name, to the end.
void pinOpenGLDriver()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            const QByteArray name(info->dlpi_name);
            if (name.endsWith("_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
    context.doneCurrent();
}

} // namespace

class Fixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString base READ base CONSTANT)
    Q_PROPERTY(QString username READ username CONSTANT)
    Q_PROPERTY(QString password READ password CONSTANT)

public:
    Fixture()
    {
        m_service.setXtreamAccount(kUser, kPassword);
        m_service.setPortalToken(kPortalToken);
        m_service.setStreamFile(TALVO_TEST_FILM);
        m_service.start();
        m_base = QString::fromStdString(m_service.baseUrl());
        m_service.setCatalogue(catalogue(m_service.baseUrl()));
        m_service.setReply("/art/news.png", Reply{200, artwork().toStdString(), "image/png", {}});

        const std::string base = m_service.baseUrl();
        m_service.setPortalReply("ONE", 200,
                                 sample::portalAccountsJson({{"7", "xui", base, kUser, kPassword}}));
        m_service.setPortalReply(
            "MANY", 200,
            sample::portalAccountsJson({{"41", "xui", base, kUser, kPassword},
                                        {"\"42\"", "playlist", base + "/playlist.m3u", "", ""},
                                        {"43", "xui", base, kUser, "wrong"}}));
    }

    QString base() const { return m_base; }
    QString username() const { return QString::fromUtf8(kUser); }
    QString password() const { return QString::fromUtf8(kPassword); }

    // A fresh state: no saved account, an empty cache folder, a keyring service of its own.
    Q_INVOKABLE talvo::PlayerState *newState() { return makeState(std::nullopt); }

    // A state that starts with a saved account of this service and no saved library.
    Q_INVOKABLE talvo::PlayerState *stateWithSavedAccount(const QString &name)
    {
        return makeState(Source{name, "xtream", m_base, username(), password()});
    }

    // How many player_api.php requests asked for `action` ("" is the account check).
    Q_INVOKABLE int requests(const QString &action) const
    {
        int count = 0;
        for (const auto &request : m_service.requests()) {
            if (request.path != "/player_api.php")
                continue;
            if (request.queryValue("action").value_or(std::string()) == action.toStdString())
                ++count;
        }
        return count;
    }
    Q_INVOKABLE void clearRequests() { m_service.clearRequests(); }

    // The next account check answers only after `ms` milliseconds.
    Q_INVOKABLE void delayAccountCheck(int ms)
    {
        Fault fault;
        fault.delay = std::chrono::milliseconds(ms);
        fault.times = 1;
        m_service.setActionFault("", fault);
    }

    // The next portal lookup answers only after `ms` milliseconds.
    Q_INVOKABLE void delayPortal(int ms)
    {
        Fault fault;
        fault.delay = std::chrono::milliseconds(ms);
        fault.times = 1;
        m_service.setFault("/api-player/v1/media-accounts", fault);
    }

    // Assigns one playlist account of this service to a device.
    Q_INVOKABLE void assignToDevice(const QString &device)
    {
        m_service.setPortalReply(
            device.toStdString(), 200,
            sample::portalAccountsJson({{"9", "playlist", m_service.baseUrl() + "/playlist.m3u", "", ""}}));
    }

    // What the session's Secret Service says to a search: "ok", or its error (shown when a flow
    // fails to connect, to tell a keyring that went away from a failure of the player).
    Q_INVOKABLE QString keyringProbe() const
    {
        GError *error = nullptr;
        GList *items = secret_password_search_sync(SECRET_SCHEMA_COMPAT_NETWORK, SECRET_SEARCH_NONE, nullptr,
                                                   &error, "server", "probe", nullptr);
        QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("ok");
        if (error)
            g_error_free(error);
        g_list_free_full(items, g_object_unref);
        return text;
    }

    Q_INVOKABLE QString clipboardText() const { return QGuiApplication::clipboard()->text(); }
    Q_INVOKABLE void setClipboardText(const QString &text) { QGuiApplication::clipboard()->setText(text); }

    // Where screenshots go when TALVO_SCREENSHOTS names a folder; empty otherwise.
    Q_INVOKABLE QString screenshotPath(const QString &name) const
    {
        const QString folder = qEnvironmentVariable("TALVO_SCREENSHOTS");
        return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
    }

private:
    PlayerState *makeState(const std::optional<Source> &saved)
    {
        auto dir = std::make_unique<QTemporaryDir>();
        const QString service = QStringLiteral("app.talvo.player.screens-test.") +
                                QUuid::createUuid().toString(QUuid::WithoutBraces);
        auto store = std::make_unique<SecretServiceStore>(service);
        if (saved) {
            try {
                Vault(*store, dir->path()).save(Vault::kSourceItem, writeJson(*saved));
            } catch (const PlayerIssue &issue) {
                qWarning("Cannot save the account for the test: %s", issue.what());
                return nullptr;
            }
        }
        const Settings settings{service, QUrl(QString::fromStdString(m_service.portalBase())),
                                QString::fromUtf8(kPortalToken), dir->path()};
        auto *state = new PlayerState(settings, *store, this);
        QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
        m_dirs.push_back(std::move(dir));
        m_stores.push_back(std::move(store));
        return state;
    }

    SampleService m_service;
    QString m_base;
    std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;
    std::vector<std::unique_ptr<SecretServiceStore>> m_stores;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        // The playback screen draws its video with OpenGL; libmpv reads numbers in the C locale.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        std::setlocale(LC_NUMERIC, "C");
        MpvEngine::setDefaults(
            MpvOptions{.video = MpvOptions::Video::Render, .audioOutput = QStringLiteral("null")});
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        pinOpenGLDriver();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        if (m_fixture)
            return; // the registrations are process-wide; each test file gets an engine of its own
        QCoro::Qml::registerTypes();
        m_fixture = std::make_unique<Fixture>();
        qmlRegisterSingletonInstance("Talvo.Test", 1, 0, "Fixture", m_fixture.get());
    }

    void cleanupTestCase() { m_fixture.reset(); }

private:
    std::unique_ptr<Fixture> m_fixture;
};

QUICK_TEST_MAIN_WITH_SETUP(screens, Setup)

#include "test_screens.moc"

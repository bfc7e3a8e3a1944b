// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"

#include "catalogue/memory.h"
#include "catalogue/transport.h"
#include "catalogue/xtream.h"
#include "model/errors.h"

#include <QCoroFuture>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>
#include <simdjson.h>

#include <array>
#include <exception>
#include <memory>

namespace talvo {

namespace {

QString queryText(const QString &text)
{
    // Everything but the unreserved characters is escaped: a "+", "&", "=", "#" or "%" in a
    // user name or password must reach the service as itself, not as a space or a separator.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

void appendQueryItem(QString &query, const QString &name, const QString &value)
{
    if (!query.isEmpty())
        query += u'&';
    query += queryText(name);
    query += u'=';
    query += queryText(value);
}

// One path segment of a stream address: ASCII letters, digits and ! $ & ' ( ) * + , - . : = @ _ ~
// stay, everything else is written as %XX of its UTF-8 bytes. Text that is not valid UTF-16
// cannot be encoded and gives an empty segment.
QString pathSegment(const QString &text)
{
    if (!text.isValidUtf16())
        return QString();
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!$&'()*+,:=@")));
}

// g++ 12 may destroy a temporary of a co_await expression twice (a by-value argument, a lambda
// with captures). The coroutines below therefore build every request and every piece of work in
// a named local first and co_await only that local.

// Runs pure work on a worker thread. The work reads and writes `state`, which nothing else
// touches meanwhile; an exception it throws comes back as the future's result.
template <typename State, typename Work>
QFuture<std::exception_ptr> onWorker(const std::shared_ptr<State> &state, Work work)
{
    return QtConcurrent::run([state, work]() -> std::exception_ptr {
        try {
            work(*state);
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });
}

void rethrowIfSet(const std::exception_ptr &failure)
{
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<QByteArray> fetch(const QUrl &address)
{
    return Transport::data(address);
}

struct XtreamLoad
{
    xtream::ReplyReader reader;
    QByteArray reply;
    xtream::CategoryMap categories;
    MediaList items;
};

struct Section
{
    QString kind;
    QString entriesAction;
    QString categoriesAction;
};

const std::array<Section, 3> &sections()
{
    static const std::array<Section, 3> table{{
        {QStringLiteral("live"), QStringLiteral("get_live_streams"), QStringLiteral("get_live_categories")},
        {QStringLiteral("movie"), QStringLiteral("get_vod_streams"), QStringLiteral("get_vod_categories")},
        {QStringLiteral("series"), QStringLiteral("get_series"), QStringLiteral("get_series_categories")},
    }};
    return table;
}

void checkAccount(XtreamLoad &load)
{
    if (!load.reader.accountIsActive(std::move(load.reply)))
        throw PlayerIssue(QStringLiteral("Provider Account Is Not Active."));
}

void readCategories(XtreamLoad &load)
{
    load.categories = load.reader.categories(std::move(load.reply));
}

// The seven requests go one after another; each reply is read on a worker and dropped as soon
// as it is parsed.
QCoro::Task<MediaList> loadXtream(Source source)
{
    const Catalogue catalogue(std::move(source));
    const auto load = std::make_shared<XtreamLoad>();

    const QUrl accountAddress = catalogue.endpoint(std::nullopt);
    QCoro::Task<QByteArray> accountRequest = fetch(accountAddress);
    QByteArray accountReply = co_await std::move(accountRequest);
    load->reply = std::move(accountReply);
    QFuture<std::exception_ptr> accountWork = onWorker(load, checkAccount);
    const std::exception_ptr accountFailure = co_await accountWork;
    rethrowIfSet(accountFailure);

    for (const Section &section : sections()) {
        const QUrl categoriesAddress = catalogue.endpoint(section.categoriesAction);
        QCoro::Task<QByteArray> categoriesRequest = fetch(categoriesAddress);
        QByteArray categoriesReply = co_await std::move(categoriesRequest);
        load->reply = std::move(categoriesReply);
        QFuture<std::exception_ptr> categoriesWork = onWorker(load, readCategories);
        const std::exception_ptr categoriesFailure = co_await categoriesWork;
        rethrowIfSet(categoriesFailure);

        const QUrl entriesAddress = catalogue.endpoint(section.entriesAction);
        QCoro::Task<QByteArray> entriesRequest = fetch(entriesAddress);
        QByteArray entriesReply = co_await std::move(entriesRequest);
        load->reply = std::move(entriesReply);
        const auto readEntries = [kind = section.kind](XtreamLoad &l) {
            l.reader.appendEntries(std::move(l.reply), kind, l.categories, l.items);
            l.categories = {};
        };
        QFuture<std::exception_ptr> entriesWork = onWorker(load, readEntries);
        const std::exception_ptr entriesFailure = co_await entriesWork;
        rethrowIfSet(entriesFailure);
    }
    co_return std::move(load->items);
}

struct PlaylistLoad
{
    QByteArray reply;
    QUrl base;
    MediaList items;
};

void readPlaylist(PlaylistLoad &load)
{
    if (!simdjson::validate_utf8(load.reply.constData(), size_t(load.reply.size())))
        throw PlayerIssue(QStringLiteral("Playlist Is Not UTF-8."));
    // Decoded into a buffer made for it, so that it can ask for huge pages first.
    QString text(load.reply.size(), Qt::Uninitialized);
    detail::preferHugePages(text.constData(), size_t(text.size()) * sizeof(QChar));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QChar *end = decoder.appendToBuffer(text.data(), load.reply);
    text.truncate(end - text.constData());
    load.reply = QByteArray();
    load.items = Catalogue::m3u(text, load.base);
}

QCoro::Task<MediaList> loadPlaylist(Source source)
{
    const auto load = std::make_shared<PlaylistLoad>();
    load->base = Transport::url(source.address);
    QCoro::Task<QByteArray> request = fetch(load->base);
    QByteArray reply = co_await std::move(request);
    load->reply = std::move(reply);
    QFuture<std::exception_ptr> work = onWorker(load, readPlaylist);
    const std::exception_ptr failure = co_await work;
    rethrowIfSet(failure);
    co_return std::move(load->items);
}

struct EpisodesLoad
{
    xtream::ReplyReader reader;
    QByteArray reply;
    Media series;
    MediaList items;
};

void readEpisodes(EpisodesLoad &load)
{
    load.items = load.reader.episodes(std::move(load.reply), load.series);
}

QCoro::Task<MediaList> loadEpisodes(Source source, Media series)
{
    const Catalogue catalogue(std::move(source));
    const auto load = std::make_shared<EpisodesLoad>();
    load->series = std::move(series);
    const QueryItems extra{{QStringLiteral("series_id"), load->series.id}};
    const QUrl address = catalogue.endpoint(QStringLiteral("get_series_info"), extra);
    QCoro::Task<QByteArray> request = fetch(address);
    QByteArray reply = co_await std::move(request);
    load->reply = std::move(reply);
    QFuture<std::exception_ptr> work = onWorker(load, readEpisodes);
    const std::exception_ptr failure = co_await work;
    rethrowIfSet(failure);
    co_return std::move(load->items);
}

} // namespace

QUrl Catalogue::endpoint(const std::optional<QString> &action, const QueryItems &extra) const
{
    QUrl address = Transport::url(m_source.address);

    // Whatever shape the service address was typed in (bare host, a path prefix, a link to
    // player_api.php or get.php), the interface lives at <prefix>/player_api.php.
    static const QRegularExpression trailingFile(QString::fromUtf16(uR"((?:player_api\.php|get\.php)$)"));
    QString path = address.path(QUrl::FullyDecoded);
    path.remove(trailingFile);
    qsizetype from = 0;
    qsizetype to = path.size();
    while (from < to && path[from] == u'/')
        ++from;
    while (to > from && path[to - 1] == u'/')
        --to;
    const QStringView prefix = QStringView(path).sliced(from, to - from);
    address.setPath(prefix.isEmpty() ? QStringLiteral("/player_api.php")
                                     : u'/' + prefix.toString() + QStringLiteral("/player_api.php"),
                    QUrl::DecodedMode);

    QString query;
    appendQueryItem(query, QStringLiteral("username"), m_source.username);
    appendQueryItem(query, QStringLiteral("password"), m_source.password);
    if (action)
        appendQueryItem(query, QStringLiteral("action"), *action);
    for (const auto &[name, value] : extra)
        appendQueryItem(query, name, value);
    address.setQuery(query, QUrl::StrictMode);
    return address;
}

QUrl Catalogue::stream(const Media &media) const
{
    if (media.url)
        return Transport::url(*media.url);

    QUrl address = endpoint(std::nullopt);
    const QString word = media.kind == u"episode" ? QStringLiteral("series")
        : media.kind == u"movie"                  ? QStringLiteral("movie")
                                                  : QStringLiteral("live");
    const QString extension = media.kind == u"live" ? QStringLiteral("m3u8") : media.ext;
    address.setQuery(QString());

    QString path = address.path(QUrl::FullyEncoded);
    path.remove(QStringLiteral("/player_api.php"));
    path += u'/';
    path += pathSegment(word) + u'/' + pathSegment(m_source.username) + u'/' + pathSegment(m_source.password) +
        u'/' + pathSegment(media.id + u'.' + extension);
    address.setPath(path, QUrl::TolerantMode);
    return address;
}

QCoro::Task<MediaList> Catalogue::load() const
{
    if (m_source.type == u"m3u")
        return loadPlaylist(m_source);
    return loadXtream(m_source);
}

QCoro::Task<MediaList> Catalogue::episodes(Media series) const
{
    return loadEpisodes(m_source, std::move(series));
}

} // namespace talvo

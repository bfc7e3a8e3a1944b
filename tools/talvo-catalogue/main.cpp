// SPDX-License-Identifier: GPL-3.0-or-later
// talvo-catalogue: the player's catalogue code on the command line. Reads an M3U file, loads an
// account's catalogue, lists a series' episodes or prints a stream address, through the same
// code paths the app uses.
//
// Success: the result on stdout (one compact JSON array of entries, or the address), exit 0.
// Failure: the sentence the app would show, on stderr, exit 1. Wrong usage: exit 2.
#include "catalogue/catalogue.h"
#include "catalogue/transport.h"
#include "model/errors.h"
#include "model/json.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSet>
#include <QStringDecoder>
#include <cstdio>
#include <optional>
#include <qcorotask.h>

namespace {

using talvo::Catalogue;
using talvo::Media;
using talvo::MediaList;
using talvo::Source;

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

const char *const kCommands = R"(
Commands:
  read FILE --base URL
      Reads a local M3U playlist; relative stream lines resolve against URL.
  load --type m3u|xtream --address A [--username U --password P]
      Loads the whole catalogue of an account.
  episodes --address A --username U --password P --series-id ID [--image IMG]
      Lists the episodes of one series of an Xtream account.
  stream --address A [--username U --password P] --kind K --id I [--ext E] [--url U]
      Prints the address one entry plays from (--ext defaults to mp4).

The password may also be given in the environment variable TALVO_CATALOGUE_PASSWORD, which
keeps it out of the process list.

Entries are printed as one JSON array on stdout. A failure prints the sentence the player
would show on stderr and exits with 1; a usage error exits with 2.
)";

// Writes the bytes unchanged, so each caller supplies its own trailing newline, and flushes at
// once so stdout is complete before any later stderr text or teardown.
void writeOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Always adds one newline. usageError passes a problem that already ends in '\n', which leaves a
// blank line between the problem and the help text.
void writeErr(const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// Builds "[e1,e2,…]\n" from each entry's writeJson output, so two entries give "[a,b]\n" and an
// empty list gives "[]\n". The reserve of 256 bytes per entry plus 3 is only a size hint; longer
// entries still fit.
QByteArray entriesJson(const MediaList &entries)
{
    QByteArray out;
    out.reserve(entries.size() * 256 + 3);
    out += '[';
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // A comma goes before every entry except the first, so the array never has a leading or
        // trailing comma.
        if (i)
            out += ',';
        out += talvo::writeJson(entries[i]);
    }
    out += "]\n";
    return out;
}

// Runs one task to its end on the event loop. The wrapper catches every error, so the wait
// always returns.
template <typename Body>
QCoro::Task<int> guarded(Body body)
{
    // body is a callable that makes the task, and it is called inside the try. An exception thrown
    // while the task is being made is caught the same way as one thrown while it runs.
    try {
        co_return co_await body();
    } catch (...) {
        // messageForCurrentException turns whatever is in flight into the sentence the player
        // would show. That is why the handler catches everything rather than one exception type.
        writeErr(talvo::messageForCurrentException());
        co_return kFailed;
    }
}

QCoro::Task<int> load(Source source)
{
    const Catalogue catalogue(std::move(source));
    const MediaList entries = co_await catalogue.load();
    writeOut(entriesJson(entries));
    co_return 0;
}

QCoro::Task<int> episodes(Source source, Media series)
{
    const Catalogue catalogue(std::move(source));
    const MediaList entries = co_await catalogue.episodes(std::move(series));
    writeOut(entriesJson(entries));
    co_return 0;
}

// Runs synchronously with no event loop. A base address that Transport::url rejects throws and is
// reported by the same catch as a decoding failure.
int readPlaylist(const QString &path, const QString &base)
{
    try {
        const QUrl baseUrl = talvo::Transport::url(base);
        QFile file(path);
        // An unreadable file is reported here directly, with Qt's error text, instead of being
        // thrown.
        if (!file.open(QIODevice::ReadOnly)) {
            writeErr(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
            return kFailed;
        }
        const QByteArray bytes = file.readAll();
        // Strict decoding, as the loader does: any byte sequence that is not UTF-8 refuses
        // the playlist instead of being replaced.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        // A decoding error throws, so the playlist is refused rather than parsed with replacement
        // characters.
        if (decoder.hasError())
            throw talvo::PlayerIssue(QStringLiteral("Playlist Is Not UTF-8."));
        writeOut(entriesJson(Catalogue::m3u(text, baseUrl)));
        return 0;
    } catch (...) {
        writeErr(talvo::messageForCurrentException());
        return kFailed;
    }
}

// Synchronous like readPlaylist. FullyEncoded prints the address percent-encoded, so it can be
// pasted as-is.
int printStream(const Source &source, const Media &media)
{
    try {
        const QUrl address = Catalogue(source).stream(media);
        writeOut(address.toString(QUrl::FullyEncoded).toUtf8() + '\n');
        return 0;
    } catch (...) {
        writeErr(talvo::messageForCurrentException());
        return kFailed;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talvo-catalogue"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs the Talvo Player catalogue code on the command line.") +
        QLatin1String(kCommands));
    // With this mode "-address A" parses the same as "--address A", instead of as a cluster of
    // one-letter flags.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // A plain option rather than addHelpOption, so help goes to stdout with exit 0 through the
    // check below.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    const QCommandLineOption base(QStringLiteral("base"), QStringLiteral("Playlist address (read)."),
                                  QStringLiteral("URL"));
    const QCommandLineOption type(QStringLiteral("type"),
                                  QStringLiteral("Account type: m3u or xtream (load)."),
                                  QStringLiteral("TYPE"));
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("Playlist or service address."), QStringLiteral("A"));
    const QCommandLineOption username(QStringLiteral("username"), QStringLiteral("Xtream user name."),
                                      QStringLiteral("U"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Xtream password."),
                                      QStringLiteral("P"));
    const QCommandLineOption seriesId(QStringLiteral("series-id"), QStringLiteral("Series id (episodes)."),
                                      QStringLiteral("ID"));
    const QCommandLineOption image(
        QStringLiteral("image"), QStringLiteral("Series artwork address (episodes)."), QStringLiteral("IMG"));
    const QCommandLineOption kind(QStringLiteral("kind"),
                                  QStringLiteral("Entry kind: live, movie, series or episode (stream)."),
                                  QStringLiteral("K"));
    const QCommandLineOption id(QStringLiteral("id"), QStringLiteral("Entry id (stream)."),
                                QStringLiteral("I"));
    const QCommandLineOption ext(QStringLiteral("ext"), QStringLiteral("Container extension (stream)."),
                                 QStringLiteral("E"));
    const QCommandLineOption url(QStringLiteral("url"),
                                 QStringLiteral("The entry's own stream address (stream)."),
                                 QStringLiteral("U"));
    // Every option is registered for every command. The per-command Rule below rejects the ones
    // that do not apply.
    parser.addOptions({help, base, type, address, username, password, seriesId, image, kind, id, ext, url});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("read, load, episodes or stream."));

    // Every command-line mistake goes through here: a one-line problem, then the full help text,
    // then exit 2.
    auto usageError = [&parser](const QString &problem) {
        writeErr(QStringLiteral("talvo-catalogue: ") + problem + QLatin1Char('\n'));
        writeErr(parser.helpText());
        return kUsageError;
    };

    // parse rather than process, so Qt does not print or exit on its own and the error keeps this
    // tool's exit code.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    // Help is checked before the command, so "--help" works with no command.
    if (parser.isSet(help)) {
        writeOut(parser.helpText().toUtf8());
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString command = positional.first();

    // Which options a command needs or accepts, and how many positional arguments follow it.
    struct Rule
    {
        QList<const QCommandLineOption *> required;
        QList<const QCommandLineOption *> optional;
        qsizetype arguments; // positional arguments after the command
    };
    Rule rule;
    if (command == QLatin1String("read"))
        rule = {{&base}, {}, 1};
    else if (command == QLatin1String("load"))
        rule = {{&type, &address}, {&username, &password}, 0};
    else if (command == QLatin1String("episodes"))
        rule = {{&address, &username, &seriesId}, {&password, &image}, 0};
    else if (command == QLatin1String("stream"))
        rule = {{&address, &kind, &id}, {&username, &password, &ext, &url}, 0};
    else
        return usageError(QStringLiteral("unknown command \"%1\"").arg(command));

    // The positional list includes the command itself, hence the +1. For example, "read list.m3u"
    // has size 2 against arguments 1.
    if (positional.size() != rule.arguments + 1)
        return usageError(rule.arguments ? QStringLiteral("%1 needs exactly one file").arg(command)
                                         : QStringLiteral("%1 takes no further arguments").arg(command));
    // Allowed options are keyed by their first name. optionNames gives the names as typed, and
    // every option that can reach this point has only one name.
    QSet<QString> allowed;
    for (const QCommandLineOption *option : rule.required + rule.optional)
        allowed.insert(option->names().constFirst());
    for (const QString &name : parser.optionNames()) {
        if (!allowed.contains(name))
            return usageError(QStringLiteral("--%1 does not apply to %2").arg(name, command));
    }
    // --password stays optional for episodes here because it may come from the environment. It is
    // checked separately once that fallback is known.
    for (const QCommandLineOption *option : rule.required) {
        if (!parser.isSet(*option))
            return usageError(QStringLiteral("%1 needs --%2").arg(command, option->names().constFirst()));
    }

    // The password from the environment, when it is not on the command line.
    std::optional<QString> passwordText;
    // A password given on the command line takes precedence over the environment variable.
    if (parser.isSet(password))
        passwordText = parser.value(password);
    else if (qEnvironmentVariableIsSet("TALVO_CATALOGUE_PASSWORD"))
        passwordText = qEnvironmentVariable("TALVO_CATALOGUE_PASSWORD");
    // An empty optional means neither the option nor the environment supplied a password.
    if (command == QLatin1String("episodes") && !passwordText)
        return usageError(QStringLiteral("episodes needs --password"));

    // read returns before a Source is built; positional.at(1) is the playlist file.
    if (command == QLatin1String("read"))
        return readPlaylist(positional.at(1), parser.value(base));

    Source source;
    source.name = QStringLiteral("talvo-catalogue");
    // Only load takes --type. Episodes and stream always treat the account as Xtream, which is why
    // the m3u/xtream check below is limited to load.
    source.type = command == QLatin1String("load") ? parser.value(type) : QStringLiteral("xtream");
    source.address = parser.value(address);
    source.username = parser.value(username);
    source.password = passwordText.value_or(QString());
    if (command == QLatin1String("load") && source.type != QLatin1String("m3u") &&
        source.type != QLatin1String("xtream"))
        return usageError(QStringLiteral("--type is m3u or xtream"));

    // Building a stream address needs no event loop, so it runs before any task is started.
    if (command == QLatin1String("stream")) {
        Media media;
        media.id = parser.value(id);
        media.kind = parser.value(kind);
        media.ext = parser.isSet(ext) ? parser.value(ext) : QStringLiteral("mp4");
        // Without --url, media.url keeps its default value.
        if (parser.isSet(url))
            media.url = parser.value(url);
        return printStream(source, media);
    }

    // At this point the command is load or episodes. The inner lambdas capture source and series
    // by value, so each task owns its copies and does not refer to this lambda's locals.
    QCoro::Task<int> task = [&]() -> QCoro::Task<int> {
        if (command == QLatin1String("load"))
            return guarded([source] { return load(source); });
        Media series;
        series.id = parser.value(seriesId);
        series.kind = QStringLiteral("series");
        series.image = parser.value(image);
        series.ext = QStringLiteral("mp4");
        return guarded([source, series] { return episodes(source, series); });
    }();
    // waitFor spins a local event loop until the task ends. guarded turns every failure into a
    // code, so this call returns either way.
    const int code = QCoro::waitFor(task);
    // The network client is the application's child and would go in its destructor; ending it
    // here, while events still flow, lets its connection thread wind down cleanly first.
    delete &talvo::Transport::network();
    // Runs any deleteLater requests still queued during teardown before main returns and the
    // application object goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code;
}

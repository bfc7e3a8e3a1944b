// SPDX-License-Identifier: GPL-3.0-or-later
// The whole Xtream catalogue load (seven requests to the sample service on 127.0.0.1, each
// reply read on a worker) beside references measured in the same process: the same seven
// transfers without reading, a plain simdjson parse of the same bytes, and the entry mapping
// alone. Memory: the process's peak resident size during the load, above where it started.
//
//   bench_xtream_load [--folder DIR | --entries N] [--rounds R]
//
// DIR is a catalogue folder written by generate-catalogue (the service reads it); without it
// the service generates N entries (default 250,000). The service runs as its own process, so
// that its memory is not counted here.
#include "catalogue/catalogue.h"
#include "catalogue/transport.h"
#include "catalogue/xtream.h"
#include "model/errors.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QUrlQuery>
#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <optional>
#include <vector>

using namespace talvo;

namespace {

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
qint64 statusKiB(const char *key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key)) + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts counting the peak resident size from the current size.
void resetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

double mb(qint64 bytes)
{
    return double(bytes) / 1e6;
}

template <typename T>
QCoro::Task<std::optional<T>> settle(QCoro::Task<T> task, QString *failure)
{
    try {
        T value = co_await std::move(task);
        co_return std::optional<T>(std::move(value));
    } catch (const PlayerIssue &issue) {
        *failure = issue.text();
    } catch (const std::exception &error) {
        *failure = QString::fromUtf8(error.what());
    }
    co_return std::nullopt;
}

template <typename T>
T await(QCoro::Task<T> task)
{
    QString failure;
    std::optional<T> value = QCoro::waitFor(settle(std::move(task), &failure));
    if (!value) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(failure));
        std::exit(1);
    }
    return std::move(*value);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString folder;
    QString entries = QStringLiteral("250000");
    int rounds = 3;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--folder")
            folder = args[i + 1];
        else if (args[i] == u"--entries")
            entries = args[i + 1];
        else if (args[i] == u"--rounds")
            rounds = std::max(1, args[i + 1].toInt());
    }

    QProcess service;
    QStringList serviceArgs{QStringLiteral("--username"), QStringLiteral("bench"), QStringLiteral("--password"),
                            QStringLiteral("bench")};
    serviceArgs << (folder.isEmpty() ? QStringList{QStringLiteral("--size"), entries}
                                     : QStringList{QStringLiteral("--folder"), folder});
    service.start(QStringLiteral(TALVO_SAMPLE_SERVICE_PATH), serviceArgs);
    QByteArray announced;
    while (!announced.contains('\n') && service.waitForReadyRead(300'000))
        announced += service.readAllStandardOutput();
    if (!announced.startsWith("port ")) {
        std::fprintf(stderr, "the sample service did not start\n");
        return 1;
    }
    const QString base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(announced.mid(5).trimmed());
    const Source account{QStringLiteral("Bench"), QStringLiteral("xtream"), base, QStringLiteral("bench"),
                         QStringLiteral("bench")};
    const Catalogue catalogue(account);

    // The whole load, several rounds.
    std::vector<double> loadMs;
    qint64 peakAboveStart = 0;
    qint64 retained = 0;
    qsizetype count = 0;
    await(Catalogue(account).load()); // warm the connection and the service's caches
    for (int round = 0; round < rounds; ++round) {
        malloc_trim(0);
        const qint64 start = statusKiB("VmRSS:");
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        MediaList items = await(catalogue.load());
        loadMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        peakAboveStart = std::max(peakAboveStart, (statusKiB("VmHWM:") - start) * 1024);
        retained = (statusKiB("VmRSS:") - start) * 1024;
        count = items.size();
    }

    // The same seven transfers, only fetched.
    const QList<std::optional<QString>> actions{std::nullopt,
                                                QStringLiteral("get_live_categories"),
                                                QStringLiteral("get_live_streams"),
                                                QStringLiteral("get_vod_categories"),
                                                QStringLiteral("get_vod_streams"),
                                                QStringLiteral("get_series_categories"),
                                                QStringLiteral("get_series")};
    std::vector<double> fetchMs;
    QList<QByteArray> replies;
    for (int round = 0; round < rounds; ++round) {
        replies.clear();
        QElapsedTimer timer;
        timer.start();
        for (const std::optional<QString> &action : actions)
            replies.append(await(Transport::data(catalogue.endpoint(action))));
        fetchMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    qint64 total = 0;
    qint64 largest = 0;
    for (const QByteArray &reply : replies) {
        total += reply.size();
        largest = std::max<qint64>(largest, reply.size());
    }

    // A plain simdjson parse of the same bytes, one parser for all seven as the load uses:
    // with a new parser (its buffers are fresh memory, as in the load) and with a parser that
    // parsed them before (buffers already touched: the parse alone).
    std::vector<double> parseMs;
    std::vector<double> warmParseMs;
    for (int round = 0; round < rounds; ++round) {
        simdjson::dom::parser parser;
        for (std::vector<double> *times : {&parseMs, &warmParseMs}) {
            QElapsedTimer timer;
            timer.start();
            for (const QByteArray &reply : replies) {
                simdjson::dom::element root;
                if (parser.parse(reply.constData(), size_t(reply.size()), false).get(root)) {
                    std::fprintf(stderr, "a reply is not JSON\n");
                    return 1;
                }
            }
            times->push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }

    // The mapping alone (parse and entries, on this thread, no network).
    std::vector<double> mapMs;
    for (int round = 0; round < rounds; ++round) {
        malloc_trim(0);
        QElapsedTimer timer;
        timer.start();
        xtream::ReplyReader reader;
        MediaList items;
        const QStringList kinds{QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series")};
        if (!reader.accountIsActive(replies[0]))
            return 1;
        for (int section = 0; section < 3; ++section) {
            const xtream::CategoryMap categories = reader.categories(replies[1 + 2 * section]);
            reader.appendEntries(replies[2 + 2 * section], kinds[section], categories, items);
        }
        mapMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (items.size() != count)
            return 1;
    }

    // The largest reply alone: its body, the parser and its entries, then what stays.
    const QByteArray &largestReply = *std::max_element(replies.begin(), replies.end(), [](const QByteArray &a, const QByteArray &b) {
        return a.size() < b.size();
    });
    malloc_trim(0);
    const qint64 before = statusKiB("VmRSS:");
    resetPeak();
    MediaList largestEntries;
    {
        QByteArray body;
        body.reserve(largestReply.size() + Transport::kBodyPadding);
        body.append(largestReply); // a fresh copy, as a reply arrives
        xtream::ReplyReader reader;
        reader.appendEntries(std::move(body), QStringLiteral("movie"), {}, largestEntries);
    }
    malloc_trim(0);
    const qint64 onePeak = (statusKiB("VmHWM:") - before) * 1024;
    const qint64 oneKept = (statusKiB("VmRSS:") - before) * 1024;

    service.terminate();
    service.waitForFinished();

    const double load = median(loadMs);
    std::printf("entries                       %lld\n", static_cast<long long>(count));
    std::printf("reply bytes, seven requests   %.1f MB (largest %.1f MB)\n", mb(total), mb(largest));
    std::printf("whole load                    %.0f ms median of %d  (%.0f entries/s, %.0f MB/s)\n", load, rounds,
                double(count) / load * 1e3, mb(total) / load * 1e3);
    std::printf("  the seven transfers alone   %.0f ms\n", median(fetchMs));
    std::printf("  plain simdjson parse        %.0f ms  (%.0f MB/s) new parser; %.0f ms (%.0f MB/s) reused\n",
                median(parseMs), mb(total) / median(parseMs) * 1e3, median(warmParseMs),
                mb(total) / median(warmParseMs) * 1e3);
    std::printf("  parse and map, no network   %.0f ms  (%.0f entries/s)\n", median(mapMs),
                double(count) / median(mapMs) * 1e3);
    std::printf("peak resident growth          %.1f MB  (%.2f x the largest reply)\n", mb(peakAboveStart),
                double(peakAboveStart) / double(largest));
    std::printf("  held by the result          %.1f MB  (peak above it: %.2f x the largest reply)\n", mb(retained),
                double(peakAboveStart - retained) / double(largest));
    std::printf("largest reply alone           peak %.1f MB = %.2f x its size; %.1f MB stay with its %lld entries "
                "(peak above them: %.2f x)\n",
                mb(onePeak), double(onePeak) / double(largest), mb(oneKept),
                static_cast<long long>(largestEntries.size()), double(onePeak - oneKept) / double(largest));
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Import of the 250,000-entry Xtream catalogue from the sample service, end to end, beside the
// sum of its parts measured alone (transfer, plain simdjson parse, encoding and sealing), and the
// longest time the GUI thread was blocked meanwhile (the largest lateness of a 10 ms timer).
#include "catalogue/transport.h"
#include "library_fixture.h"
#include "model/json.h"
#include "sample_service.h"
#include "state/player_state.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <simdjson.h>

using namespace talvo;

namespace {

// The null first entry makes fetchAll ask player_api.php with credentials only and no action, so
// each round sends seven requests, the count named in the printed "reply bytes" line.
const char *kActions[] = {nullptr, "get_live_categories", "get_live_streams", "get_vod_categories",
                          "get_vod_streams", "get_series_categories", "get_series"};

// Records how late a 10 ms timer fires: the longest stretch the event loop could not run.
class LatenessProbe
{
public:
    LatenessProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        // The timer only fires when the event loop gets to run, so a gap above 10 ms is time the
        // thread spent elsewhere.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            // Lateness is the gap between ticks minus the 10 ms interval: ticks at 100 ms and 135
            // ms record 25 ms; a tick at 10 ms after the previous one adds 0.
            m_worst = std::max(m_worst, now - m_last - 10);
            m_last = now;
        });
    }
    void start()
    {
        // Resetting the worst case, the clock and the last tick together makes the first tick
        // measure from start(), and lets one probe be restarted.
        m_worst = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return m_worst;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

// Takes a copy so the caller's series stays in round order; for an even count it returns the upper
// middle, e.g. index 2 of 4 values; needs at least one value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QCoro::Task<std::vector<QByteArray>> fetchAll(Source source)
{
    std::vector<QByteArray> bodies;
    for (const char *action : kActions) {
        QUrl address(source.address + "/player_api.php");
        QString query = "username=" + source.username + "&password=" + source.password;
        if (action)
            query += QStringLiteral("&action=") + action;
        address.setQuery(query);
        // Requests are awaited one after another in kActions order, so the transfer figure is the
        // sum of seven sequential replies, not their overlap.
        QByteArray body = co_await Transport::data(address);
        bodies.push_back(std::move(body));
    }
    co_return bodies;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // std::atoi turns a non-numeric argument into 0.
    const int entries = argc > 1 ? std::atoi(argv[1]) : 250'000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;

    sample::SampleService service;
    service.start();
    service.setXtreamAccount("user", "pass");
    sample::GenerateOptions options;
    options.entries = size_t(entries);
    service.setCatalogue(sample::generateCatalogue(options));
    const Source source{"Bench", "xtream", QString::fromStdString(service.baseUrl()), "user", "pass"};

    std::vector<double> transfer, parse, seal, endToEnd, lateness;
    qsizetype replyBytes = 0;
    qsizetype imported = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        // The bodies fetched here feed only the reference parse; the import below fetches again on
        // its own.
        const std::vector<QByteArray> bodies = QCoro::waitFor(fetchAll(source));
        transfer.push_back(double(clock.nsecsElapsed()) / 1e6);

        replyBytes = 0;
        // One parser serves all seven bodies, and it is made before the clock restarts, so its
        // set-up is not timed.
        simdjson::dom::parser parser;
        clock.restart();
        for (const QByteArray &body : bodies) {
            simdjson::dom::element root;
            // A failed reference parse is only reported; the round still records its time.
            if (parser.parse(body.constData(), size_t(body.size())).get(root) != simdjson::SUCCESS)
                std::fprintf(stderr, "reference parse failed\n");
            replyBytes += body.size();
        }
        parse.push_back(double(clock.nsecsElapsed()) / 1e6);

        // A new folder and store each round make every import start with no cached library or key.
        QTemporaryDir dir;
        MemoryCredentialStore store;
        PlayerState state(Settings{"bench", QUrl("http://127.0.0.1:1/"), "", dir.path()}, store);

        LatenessProbe probe;
        // The probe runs only around importSource, so its worst lateness belongs to the import
        // alone.
        probe.start();
        clock.restart();
        QCoro::waitFor(state.importSource(source));
        endToEnd.push_back(double(clock.nsecsElapsed()) / 1e6);
        lateness.push_back(double(probe.stop()));
        // imported and replyBytes keep only the last round's values.
        imported = state.items().size();
        if (state.message() != QStringLiteral("Library Synced."))
            std::fprintf(stderr, "import failed: %s\n", qPrintable(state.message()));

        // The key comes from a Vault over the same store and folder the import used, and sealing
        // is timed on the items just imported.
        const QByteArray key = Vault(store, dir.path()).cacheKey();
        clock.restart();
        const QByteArray sealed = sealWithKey(key, writeJson(LibrarySnapshot{source, state.items()}));
        seal.push_back(double(clock.nsecsElapsed()) / 1e6);
    }

    // The sum of medians, not the median of per-round sums; the ratio printed below compares the
    // import against it.
    const double parts = median(transfer) + median(parse) + median(seal);
    std::printf("entries imported            %lld\n", static_cast<long long>(imported));
    std::printf("reply bytes (7 requests)    %.1f MB\n", double(replyBytes) / 1e6);
    std::printf("transfer alone              %8.1f ms\n", median(transfer));
    std::printf("simdjson parse alone        %8.1f ms\n", median(parse));
    std::printf("encode + seal alone         %8.1f ms\n", median(seal));
    std::printf("sum of parts                %8.1f ms\n", parts);
    std::printf("import end to end           %8.1f ms  (%.2fx the sum of parts)\n", median(endToEnd),
                median(endToEnd) / parts);
    std::printf("longest GUI-thread block    %8.1f ms\n", median(lateness));
    return 0;
}

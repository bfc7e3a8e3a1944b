// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up with a sealed library of 250,000 entries, beside the bare reference: OpenSSL opening
// the same file plus a plain simdjson parse of the same JSON.
#include "library_fixture.h"
#include "model/json.h"
#include "state/player_state.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <simdjson.h>

using namespace talvo;

namespace {

constexpr int kEntries = 250'000;

// Written once before any timing: the sealed library and the source item go into a temporary
// folder and an in-memory store that every iteration reads.
struct Fixture
{
    QTemporaryDir dir;
    MemoryCredentialStore store;
    Source source{"Bench", "xtream", "http://tv.example:8080", "user", "pass"};
    qsizetype jsonBytes = 0;

    Fixture()
    {
        // jsonBytes keeps the plain JSON size, the denominator of held_per_json.
        const QByteArray json = writeJson(LibrarySnapshot{source, bench::generatedLibrary(kEntries)});
        jsonBytes = json.size();
        Vault vault(store, dir.path());
        vault.writeLibrary(json);
        vault.save(Vault::kSourceItem, writeJson(source));
    }
    // Settings point at the same folder so PlayerState finds the library the constructor wrote.
    Settings settings() const { return Settings{"bench", QUrl("http://127.0.0.1:1/"), "", dir.path()}; }
};

Fixture &fixture()
{
    // Made on first call, which happens before a benchmark's timed loop, so generation and sealing
    // are never timed.
    static Fixture instance;
    return instance;
}

void StartupWithLibrary(benchmark::State &state)
{
    Fixture &f = fixture();
    size_t held = 0;
    for (auto _ : state) {
        // Trimming first returns the previous iteration's freed memory, so the allocation
        // difference counts only what the new PlayerState holds while alive.
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        PlayerState player(f.settings(), f.store);
        held = mallinfo2().uordblks - before;
        // An unexpected entry count means the stored library was not loaded, and the run is marked
        // failed.
        if (player.items().size() != kEntries)
            state.SkipWithError("library not adopted");
        benchmark::DoNotOptimize(player.items().data());
    }
    state.counters["entries"] = kEntries;
    state.counters["json_MB"] = double(f.jsonBytes) / 1e6;
    state.counters["held_MB"] = double(held) / 1e6;
    state.counters["held_per_json"] = double(held) / double(f.jsonBytes);
}

void ReferenceOpenAndParse(benchmark::State &state)
{
    Fixture &f = fixture();
    // The reference reads the stored key directly, the same key Vault used to seal the file.
    const QByteArray key = f.store.items.value(Vault::kKeyItem);
    simdjson::dom::parser parser;
    for (auto _ : state) {
        QFile file(Vault(f.store, f.dir.path()).libraryPath());
        file.open(QIODevice::ReadOnly);
        const auto plain = openWithKey(key, file.readAll());
        simdjson::dom::element root;
        // A missing plaintext or a failed parse fails the run instead of timing a short path.
        if (!plain || parser.parse(plain->constData(), size_t(plain->size())).get(root) != simdjson::SUCCESS)
            state.SkipWithError("reference failed");
        benchmark::DoNotOptimize(root);
    }
}

} // namespace

// Each benchmark runs at least two seconds.
BENCHMARK(ReferenceOpenAndParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(StartupWithLibrary)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

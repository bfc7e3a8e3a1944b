// SPDX-License-Identifier: GPL-3.0-or-later
// The library browser over 250,000 entries: preparing the search keys once when a browser opens,
// and one filter run per keystroke. A naive scan that case-folds every name on every keystroke is
// measured beside it as the reference. A keystroke has one frame (about 16 ms) to stay smooth.
#include "library_fixture.h"
#include "ui/library_model.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace talvo;

namespace {

constexpr int kEntries = 250'000;

const MediaList &library()
{
    static const MediaList items = bench::generatedLibrary(kEntries);
    return items;
}

const LibraryIndex &preparedIndex()
{
    static const LibraryIndex index = LibraryIndex::build(library(), {}, QLocale());
    return index;
}

void prepareKeys(benchmark::State &state)
{
    const QStringList kinds = state.range(0) ? QStringList{"live"} : QStringList{};
    for (auto _ : state) {
        LibraryIndex index = LibraryIndex::build(library(), kinds, QLocale());
        benchmark::DoNotOptimize(index.keys.size());
    }
    state.counters["rows"] = double(LibraryIndex::build(library(), kinds, QLocale()).rows.size());
}
BENCHMARK(prepareKeys)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void filterKeystroke(benchmark::State &state, QString group, QString search)
{
    const LibraryIndex &index = preparedIndex();
    std::size_t shown = 0;
    for (auto _ : state) {
        const std::vector<int> rows = index.filter(group, search, QLocale());
        shown = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["shown"] = double(shown);
}
BENCHMARK_CAPTURE(filterKeystroke, all, QStringLiteral("All"), QString())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterKeystroke, one_letter, QStringLiteral("All"), QStringLiteral("a"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterKeystroke, word, QStringLiteral("All"), QStringLiteral("news"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterKeystroke, accented_word, QStringLiteral("All"), QStringLiteral("PELÍCULA"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterKeystroke, no_match, QStringLiteral("All"), QStringLiteral("zzzz"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterKeystroke, category_and_word, QStringLiteral("Category 7 | Movies & Shows"),
                  QStringLiteral("news"))
    ->Unit(benchmark::kMillisecond);

// What a keystroke would cost on the GUI thread through the model, with the reset the grid sees
// (the model moves lists this large to a worker).
void modelKeystrokes(benchmark::State &state)
{
    LibraryModel model;
    model.setImmediateLimit(kEntries);
    model.setRows(library());
    const QStringList typed{"n", "ne", "new", "news", "new", "ne", "n", ""};
    qsizetype next = 0;
    for (auto _ : state) {
        model.setSearch(typed[next]);
        next = (next + 1) % typed.size();
        benchmark::DoNotOptimize(model.count());
    }
}
BENCHMARK(modelKeystrokes)->Unit(benchmark::kMillisecond);

// Reference: a scan that compares every name case-insensitively on every keystroke.
void naiveCaseInsensitiveScan(benchmark::State &state)
{
    const QString needle = QStringLiteral("news");
    std::size_t shown = 0;
    for (auto _ : state) {
        shown = 0;
        for (const Media &media : library())
            shown += media.name.contains(needle, Qt::CaseInsensitive) ? 1 : 0;
        benchmark::DoNotOptimize(shown);
    }
    state.counters["shown"] = double(shown);
}
BENCHMARK(naiveCaseInsensitiveScan)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The generated library is made before timing starts.
    benchmark::DoNotOptimize(library().size());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

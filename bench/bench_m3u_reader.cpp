// SPDX-License-Identifier: GPL-3.0-or-later
// The M3U reader on the reference playlist (250,000 entries, about 60 MB), beside the time it
// takes only to split the same text into lines and to decode its UTF-8.
//
//   bench_m3u_reader [--entries N | --folder DIR] [google benchmark flags]
// DIR is a catalogue folder written by generate-catalogue; without it the playlist is generated.
#include "catalogue/catalogue.h"
#include "catalogue/m3u_reader.h"
#include "sample_service.h"

#include <QString>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

struct Playlist
{
    std::string utf8;
    QString text;
    QUrl base;
    qsizetype entries = 0;
};

std::size_t g_entries = 250'000;
std::string g_folder;

// Every "{{base}}" replaced, in one pass.
std::string withBase(const std::string &text, const std::string &base)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t from = 0;
    for (std::size_t at = text.find("{{base}}"); at != std::string::npos; at = text.find("{{base}}", from)) {
        out.append(text, from, at - from);
        out += base;
        from = at + 8;
    }
    out.append(text, from, std::string::npos);
    return out;
}

const Playlist &playlist()
{
    static const Playlist p = [] {
        Playlist made;
        std::string text;
        if (!g_folder.empty()) {
            text = talvo::sample::readCatalogueFolder(g_folder).playlist;
        } else {
            talvo::sample::GenerateOptions options;
            options.entries = g_entries;
            options.username = "user";
            options.password = "pass";
            text = talvo::sample::generateCatalogue(options).playlist;
        }
        const std::string base = "http://127.0.0.1:25461";
        made.utf8 = withBase(text, base);
        made.text = QString::fromUtf8(made.utf8.data(), qsizetype(made.utf8.size()));
        made.base = QUrl(QString::fromStdString(base + "/get.php?username=user&password=pass&type=m3u_plus"));
        made.entries = talvo::Catalogue::m3u(made.text, made.base).size();
        return made;
    }();
    return p;
}

void setCounters(benchmark::State &state, const Playlist &p)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * p.entries);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.utf8.size()));
    state.counters["entries"] = double(p.entries);
    state.counters["MB"] = double(p.utf8.size()) / 1e6;
}

// The whole reader: lines, tags, attributes, addresses, classification, entries. Freeing the
// result is not timed. With `fresh` the freed memory goes back to the system before each round,
// so that the round pays for fresh pages like the first import in a process does; without it
// the allocator hands out pages the previous round already touched.
void readPlaylist(benchmark::State &state, bool fresh)
{
    const Playlist &p = playlist();
    double allocated = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
        talvo::MediaList items = talvo::Catalogue::m3u(p.text, p.base);
        benchmark::DoNotOptimize(items.data());
        state.PauseTiming();
        allocated = double(mallinfo2().uordblks + mallinfo2().hblkhd - before);
        items = talvo::MediaList();
        if (fresh)
            malloc_trim(0);
        state.ResumeTiming();
    }
    setCounters(state, p);
    state.counters["heap_B_per_entry"] = allocated / double(p.entries);
}

void BM_M3uReader(benchmark::State &state)
{
    readPlaylist(state, false);
}

void BM_M3uReaderFreshMemory(benchmark::State &state)
{
    readPlaylist(state, true);
}

// Only finding the line breaks of the same text (the floor under any line reader).
void BM_SplitLines(benchmark::State &state)
{
    const Playlist &p = playlist();
    for (auto _ : state) {
        const char16_t *at = QStringView(p.text).utf16();
        const char16_t *const end = at + p.text.size();
        qsizetype lines = 0;
        while (at < end) {
            at = talvo::m3u::nextLineBreak(at, end) + 1;
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    setCounters(state, p);
}

// Splitting with Qt's own tokenizer at "\n" only, for scale.
void BM_SplitLinesQt(benchmark::State &state)
{
    const Playlist &p = playlist();
    for (auto _ : state) {
        qsizetype lines = 0;
        for (QStringView line : QStringView(p.text).tokenize(u'\n')) {
            benchmark::DoNotOptimize(line.data());
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    setCounters(state, p);
}

// What the loader does before the reader: check and decode the UTF-8 body.
void BM_DecodeUtf8(benchmark::State &state)
{
    const Playlist &p = playlist();
    for (auto _ : state) {
        const bool valid = simdjson::validate_utf8(p.utf8.data(), p.utf8.size());
        QString text = QString::fromUtf8(p.utf8.data(), qsizetype(p.utf8.size()));
        benchmark::DoNotOptimize(valid);
        benchmark::DoNotOptimize(text.data());
        state.PauseTiming();
        text = QString();
        malloc_trim(0);
        state.ResumeTiming();
    }
    setCounters(state, p);
}

} // namespace

BENCHMARK(BM_SplitLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SplitLinesQt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeUtf8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_M3uReader)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_M3uReaderFreshMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--entries") == 0 && i + 1 < argc)
            g_entries = std::stoul(argv[++i]);
        else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc)
            g_folder = argv[++i];
        else
            args.push_back(argv[i]);
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    playlist(); // generated outside the timings
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

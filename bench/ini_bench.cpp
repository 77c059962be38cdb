// The reported-items store at its sizes: one section per shop, one key per
// report id.  Lookups run against a document held open, as the store holds
// its file; a cold read parses the file anew; a single write replaces the
// file; a pass appends to the journal.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "storage/ini.h"
#include "storage/ini_journal.h"

namespace {

namespace fs = std::filesystem;
using pelko::Text;

constexpr int kShops = 200;

Text ShopName(int i) { return "商城" + std::to_string(i); }
Text ReportId(int64_t i) { return std::to_string(10000000 + i * 7); }

// One store file per size, made once per run.
const Text& StoreOf(int entries) {
    static std::map<int, Text> made;
    auto it = made.find(entries);
    if (it != made.end()) return it->second;
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("pelko-ini-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(d);
        return d;
    }();
    const fs::path path = dir / ("store-" + std::to_string(entries) + ".ini");
    std::string data;
    data.reserve(static_cast<size_t>(entries) * 32);
    for (int s = 0; s < kShops; ++s) {
        data += "[" + ShopName(s) + "]\r\n";
        for (int64_t k = s; k < entries; k += kShops) data += ReportId(k) + "=爆料人" + std::to_string(k % 977) + "\r\n";
    }
    std::ofstream(path, std::ios::binary) << data;
    return made.emplace(entries, path.string()).first->second;
}

void BM_LookupInOpenDocument(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    std::string bytes;
    pelko::os::ReadWholeFile(StoreOf(entries), bytes);
    pelko::IniDocument doc(std::move(bytes));
    std::mt19937 rng(1);
    for (auto _ : state) {
        int64_t k = rng() % static_cast<unsigned>(entries);
        // Half of the lookups miss, as new reports do.
        Text id = (k & 1) ? ReportId(k) : ReportId(k + entries);
        benchmark::DoNotOptimize(doc.Get(ShopName(static_cast<int>(k % kShops)), id));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ColdLookup(benchmark::State& state) {
    const Text& file = StoreOf(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(pelko::ReadIniValue(file, ShopName(7), ReportId(7)));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(file)));
}

void BM_SingleWrite(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const Text& file = StoreOf(entries);
    int64_t next = entries;
    for (auto _ : state) {
        ++next;
        pelko::WriteIniValue(file, ShopName(static_cast<int>(next % kShops)), ReportId(next), Text("新爆料人"));
    }
}

// A pass as the store makes it: fifty lookups, five new marks appended to
// its journal with one sync, a fold whenever the journal has grown enough.
void BM_PassOfFiftyLookupsAndAnAppend(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    pelko::JournaledIni store(StoreOf(entries));
    store.Open();
    std::mt19937 rng(2);
    int64_t next = 2 * static_cast<int64_t>(entries);
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            int64_t k = rng() % static_cast<unsigned>(entries);
            if (!store.Get(ShopName(static_cast<int>(k % kShops)), ReportId(k)))
                store.Edit({ShopName(static_cast<int>(k % kShops)), ReportId(k), Text("x")});
        }
        for (int i = 0; i < 5; ++i, ++next)
            store.Edit({ShopName(static_cast<int>(next % kShops)), ReportId(next), Text("y")});
        store.Write(true);
        if (store.FoldDue()) store.Fold();
    }
    store.Fold();
}

#define PELKO_SIZES Arg(10000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)

BENCHMARK(BM_LookupInOpenDocument)->Arg(10000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColdLookup)->PELKO_SIZES;
BENCHMARK(BM_SingleWrite)->PELKO_SIZES;
BENCHMARK(BM_PassOfFiftyLookupsAndAnAppend)->PELKO_SIZES;

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    if (!StoreOf(10000).empty()) fs::remove_all(fs::path(StoreOf(10000)).parent_path(), ec);
    return 0;
}
